/*
 * Serves the embedded pages from a table copied at construction, and holds the HTML and
 * query-string encodings. answer() looks the path up, returns a file that is not HTML as stored,
 * and sends an HTML page through apply_fresh_style_nonces and then through the placeholder
 * substitutions, all on that answer's own copy. The members do not change after the constructor,
 * so answers on several threads need no lock.
 */
#include "shell/page_origin.hpp"

#include <cstddef>
#include <utility>

#include "shell/style_nonce.hpp"

namespace orvane::shell {
namespace {

constexpr std::string_view HOST = "localhost";
// HOST repeats the host part of APP_ORIGIN and answer() compares against HOST alone, so a changed
// origin must stop the build here.
static_assert(APP_ORIGIN == "orvane://localhost/");

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    // The search resumes behind the inserted value, so a value that contains its own placeholder
    // is not expanded again and the loop ends.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

bool is_html_type(std::string_view content_type) {
    constexpr std::string_view html = "text/html";
    if (content_type.size() < html.size()) return false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (ascii_lower(content_type[i]) != html[i]) return false;
    }
    // The type must end where the prefix does: "text/html;charset=utf-8" passes, "text/html5" does
    // not.
    return content_type.size() == html.size() || content_type[html.size()] == ';' || content_type[html.size()] == ' ';
}

PageOrigin::PageOrigin(const Config& config, std::string reload_key)
    : policy_(config.content_security_policy), reload_key_(std::move(reload_key)) {
    for (const EmbeddedFile& file : config.pages) {
        // The bytes are copied, so the spans in config need not outlive this call. A path listed
        // twice keeps its last entry.
        files_.insert_or_assign(std::string(file.path),
                                File{std::string(file.mime), std::string(file.bytes.begin(), file.bytes.end())});
    }
}

std::expected<OriginAnswer, std::string> PageOrigin::answer(std::string_view host, std::string_view path,
                                                            std::string_view detail) const {
    // Another host yields the same end() as an unknown path, so both get the 404 below. The match
    // is exact, letter case included.
    const auto found =
        host == HOST ? files_.find(path.empty() || path == "/" ? "/index.html" : std::string(path)) : files_.end();
    if (found == files_.end()) return OriginAnswer{404, "text/plain", "Not Found\n", {}};
    const File& file = found->second;
    if (!is_html_type(file.content_type)) return OriginAnswer{200, file.content_type, file.bytes, {}};
    auto page = apply_fresh_style_nonces(file.bytes, policy_);
    if (!page) return std::unexpected(std::move(page.error()));
    // After the nonces, so that a placeholder inside a value stays text.
    replace_all(page->html, DETAIL_PLACEHOLDER, html_text(detail));
    replace_all(page->html, RELOAD_KEY_PLACEHOLDER, html_text(reload_key_));
    return OriginAnswer{200, file.content_type, std::move(page->html), std::move(page->policy)};
}

std::string query_value(std::string_view value) {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        // Unsigned, because a negative char would make the shift below index outside HEX.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            // The high four bits come first: a space, 0x20, becomes "%20".
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0xF];
        }
    }
    return encoded;
}

std::string query_parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and the last pair would be read for ever.
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        const std::size_t equals = pair.find('=');
        // The name is compared as it stands in the query, without decoding, and the first match
        // wins. A pair without '=' is all name and has an empty value.
        if (pair.substr(0, equals) != name) continue;
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        std::string decoded;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // A '%' without two hex digits after it is kept as text, so "100%" decodes to itself.
            const bool escape =
                value[i] == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0;
            if (escape) {
                // "%3A" gives 3 * 16 + 10 = 58, which is ':'.
                decoded += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
                i += 2;
            } else {
                decoded += value[i] == '+' ? ' ' : value[i];
            }
        }
        return decoded;
    }
    return {};
}

// One pass over the input, so the '&' of an entity just written is not escaped again: "a<b"
// becomes "a&lt;b".
std::string html_text(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace orvane::shell
