#include "shell/download_name.hpp"

namespace orvane::shell {
namespace {

// One character of a text taken as UTF-8.
struct Decoded {
    char32_t code_point;
    std::size_t length;  // in bytes
    bool valid;
};

// The character that starts at `at`. An ill-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF, cut
// short) is invalid and as long as its maximal well-formed start, at least
// one byte, as the WHATWG decoder takes it: one replacement for each.
Decoded decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return {first, 1, true};
    std::size_t needed = 0;
    char32_t code_point = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xbf;
    if (first >= 0xc2 && first <= 0xdf) {
        needed = 1;
        code_point = first & 0x1fu;
    } else if (first >= 0xe0 && first <= 0xef) {
        needed = 2;
        code_point = first & 0x0fu;
        if (first == 0xe0) lower = 0xa0;  // overlong below
        if (first == 0xed) upper = 0x9f;  // the surrogates above
    } else if (first >= 0xf0 && first <= 0xf4) {
        needed = 3;
        code_point = first & 0x07u;
        if (first == 0xf0) lower = 0x90;  // overlong below
        if (first == 0xf4) upper = 0x8f;  // past U+10FFFF above
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k <= needed; ++k) {
        if (at + k >= text.size() || byte(at + k) < lower || byte(at + k) > upper) return {0, k, false};
        code_point = (code_point << 6) | (byte(at + k) & 0x3fu);
        lower = 0x80;
        upper = 0xbf;
    }
    return {code_point, needed + 1, true};
}

// What a file name never keeps: characters that are not shown but act on
// the text around them. The C0 controls and DEL (a terminal takes \x1b as
// the start of a colour or cursor sequence), the C1 controls; the
// bidirectional controls, which reorder what is shown ("invoice\u202Efdp.app"
// reads as "invoiceppa.pdf"): the marks U+061C, U+200E, U+200F, the
// embeddings and overrides U+202A-U+202E, the isolates U+2066-U+2069; the
// line and paragraph separators U+2028, U+2029; and the zero-width
// characters no name needs: U+200B, the word joiner and invisible operators
// U+2060-U+2064, U+FEFF. The zero-width non-joiner and joiner (U+200C,
// U+200D) are kept: Persian and the Indic scripts spell words with them, and
// emoji sequences are made with them; they reorder nothing.
bool is_dropped(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200b || c == 0x200e || c == 0x200f ||
           (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

constexpr std::string_view REPLACEMENT_CHARACTER = "\xef\xbf\xbd";  // U+FFFD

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
    for (std::size_t at = 0; at < suggested.size();) {
        const Decoded character = decode_utf8(suggested, at);
        if (!character.valid) {
            name += REPLACEMENT_CHARACTER;
        } else if (!is_dropped(character.code_point)) {
            name += suggested.substr(at, character.length);
        }
        at += character.length;
    }
    const std::size_t first = name.find_first_not_of(" .");
    if (first == std::string::npos) return std::string(FALLBACK_DOWNLOAD_NAME);
    name.erase(0, first);
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.size() <= MAX_DOWNLOAD_NAME_BYTES) return name;
    const std::size_t dot = extension_start(name);
    const std::string_view extension =
        dot == std::string::npos ? std::string_view{} : std::string_view(name).substr(dot);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return std::string(stem.substr(0, utf8_prefix(stem, MAX_DOWNLOAD_NAME_BYTES - extension.size()))).append(extension);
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
