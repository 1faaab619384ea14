#include "shell/page_origin.hpp"

#include <cstddef>
#include <utility>

#include "shell/style_nonce.hpp"

namespace orvane::shell {
namespace {

constexpr std::string_view HOST = "localhost";
static_assert(APP_ORIGIN == "orvane://localhost/");

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_html_type(std::string_view content_type) {
    constexpr std::string_view html = "text/html";
    if (content_type.size() < html.size()) return false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (ascii_lower(content_type[i]) != html[i]) return false;
    }
    return content_type.size() == html.size() || content_type[html.size()] == ';' ||
           content_type[html.size()] == ' ';
}

PageOrigin::PageOrigin(const Config& config) : policy_(config.content_security_policy) {
    for (const EmbeddedFile& file : config.pages) {
        files_.insert_or_assign(std::string(file.path),
                                File{std::string(file.mime), std::string(file.bytes.begin(), file.bytes.end())});
    }
}

std::expected<OriginAnswer, std::string> PageOrigin::answer(std::string_view host, std::string_view path) const {
    const auto found = host == HOST ? files_.find(path.empty() || path == "/" ? "/index.html" : std::string(path))
                                    : files_.end();
    if (found == files_.end()) return OriginAnswer{404, "text/plain", "Not Found\n", {}};
    const File& file = found->second;
    if (!is_html_type(file.content_type)) return OriginAnswer{200, file.content_type, file.bytes, {}};
    auto page = apply_fresh_style_nonces(file.bytes, policy_);
    if (!page) return std::unexpected(std::move(page.error()));
    return OriginAnswer{200, file.content_type, std::move(page->html), std::move(page->policy)};
}

}  // namespace orvane::shell
