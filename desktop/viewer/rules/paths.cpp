/*
 * Handles paths purely as text, without asking the file system, so symbolic links and ".." are not
 * resolved. Comparison splits both paths into components and compares the lists.
 */
#include "viewer/rules/paths.hpp"

#include <vector>

namespace orvane {
namespace {

std::string_view trim_trailing_separators(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

struct Components {
    // Kept apart from the parts because the empty piece before a leading '/' is dropped; without
    // it "/a" would equal "a".
    bool absolute = false;
    std::vector<std::string_view> parts;
    friend bool operator==(const Components&, const Components&) = default;
};

Components components(std::string_view path) {
    Components result;
    result.absolute = path.starts_with('/');
    bool first = true;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // A leading "." of a relative path is a component of its own.
        if (!part.empty() && (part != "." || (first && !result.absolute))) result.parts.push_back(part);
        // Cleared after one piece, so "./a" keeps its "." while "a/./b" becomes "a", "b".
        first = false;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return result;
}

}  // namespace

std::string join_path(std::string_view base, std::string_view component) {
    std::string result(base);
    if (!result.empty() && result.back() != '/') result += '/';
    result += component;
    return result;
}

std::optional<std::string> parent_path(std::string_view path) {
    path = trim_trailing_separators(path);
    if (path.empty() || path == "/") return std::nullopt;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string();
    if (slash == 0) return std::string("/");
    // Trimmed again for repeated separators: "/a//b" is cut to "/a/" and then to "/a".
    return std::string(trim_trailing_separators(path.substr(0, slash)));
}

bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

}  // namespace orvane
