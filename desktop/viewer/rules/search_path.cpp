/*
 * Splits PATH into entries, appends the tool directories it lacks, home ones before system ones,
 * and joins everything again. Appended directories come last, so the user's own entries win a
 * lookup.
 */
#include "viewer/rules/search_path.hpp"

#include <algorithm>
#include <vector>

#include "viewer/rules/paths.hpp"

namespace orvane {
namespace {

void append_missing(std::vector<std::string>& entries, std::string directory) {
    const bool present =
        std::ranges::any_of(entries, [&](const std::string& entry) { return same_path(entry, directory); });
    if (!present) entries.push_back(std::move(directory));
}

}  // namespace

std::optional<std::string> build_viewer_search_path(const std::optional<std::string>& path,
                                                    const std::optional<std::string>& home) {
    std::vector<std::string> entries;
    // A PATH that is set but empty still yields one empty entry, so the result then starts with
    // ':'; an unset PATH yields none.
    if (path) {
        std::string_view rest = *path;
        for (;;) {
            const std::size_t separator = rest.find(SEARCH_PATH_SEPARATOR);
            entries.emplace_back(rest.substr(0, separator));
            if (separator == std::string_view::npos) break;
            rest.remove_prefix(separator + 1);
        }
    }
    if (home) {
        for (std::string_view directory : HOME_TOOL_DIRS) append_missing(entries, join_path(*home, directory));
    }
    for (std::string_view directory : SYSTEM_TOOL_DIRS) append_missing(entries, std::string(directory));

    std::string joined;
    for (const std::string& entry : entries) {
        // Entries split from PATH cannot contain the separator, so only a home directory with ':'
        // in it ends here.
        if (entry.find(SEARCH_PATH_SEPARATOR) != std::string::npos) return std::nullopt;
        // Compares addresses because the first entry may be empty, which a test for an empty
        // `joined` would mistake for no entry.
        if (&entry != &entries.front()) joined += SEARCH_PATH_SEPARATOR;
        joined += entry;
    }
    return joined;
}

}  // namespace orvane
