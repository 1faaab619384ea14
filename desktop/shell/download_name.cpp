#include "shell/download_name.hpp"

namespace orvane::shell {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The length of the longest prefix of `text` no longer than `limit` bytes that
// does not end inside a UTF-8 sequence.
std::size_t utf8_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return end;
}

// Where the extension starts (its dot), or npos; a dot that starts the name,
// or an extension too long to be one, does not count.
std::size_t extension_start(std::string_view name) {
    constexpr std::size_t longest_extension = 16;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > longest_extension) {
        return std::string_view::npos;
    }
    return dot;
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
    const std::size_t slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (const char c : suggested) {
        if (!is_control(static_cast<unsigned char>(c))) name += c;
    }
    const std::size_t first = name.find_first_not_of(" .");
    if (first == std::string::npos) return std::string(FALLBACK_DOWNLOAD_NAME);
    name.erase(0, first);
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.size() <= MAX_DOWNLOAD_NAME_BYTES) return name;
    const std::size_t dot = extension_start(name);
    const std::string_view extension = dot == std::string::npos ? std::string_view{} : std::string_view(name).substr(dot);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return std::string(stem.substr(0, utf8_prefix(stem, MAX_DOWNLOAD_NAME_BYTES - extension.size())))
        .append(extension);
}

std::string numbered_file_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const std::size_t dot = extension_start(name);
    const std::size_t stem_end = dot == std::string_view::npos ? name.size() : dot;
    return std::string(name.substr(0, stem_end)) + " (" + std::to_string(n) + ")" + std::string(name.substr(stem_end));
}

std::expected<std::string, std::string> download_destination(
    std::string_view folder, std::string_view suggested, const std::function<bool(const std::string& path)>& taken) {
    if (folder.empty()) return std::unexpected("there is no Downloads folder");
    std::string prefix(folder);
    if (prefix.back() != '/') prefix += '/';
    const std::string name = download_file_name(suggested);
    for (unsigned n = 0; n <= MAX_DOWNLOAD_NUMBER; ++n) {
        std::string path = prefix + numbered_file_name(name, n);
        if (!taken(path)) return path;
    }
    return std::unexpected("every name for \"" + name + "\" is taken in " + std::string(folder));
}

std::string download_failed_text(std::string_view file_name, std::string_view reason) {
    return "Could not download \"" + std::string(file_name) + "\": " + std::string(reason);
}

}  // namespace orvane::shell
