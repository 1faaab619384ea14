// build_viewer_search_path with arbitrary PATH and HOME bytes, each set or
// unset. The result keeps PATH's text whole at its front, then appends each
// offered tool directory (HOME's, then the system's) that no entry before it
// equals as a path.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "viewer/rules/paths.hpp"
#include "viewer/rules/search_path.hpp"

namespace {

using orvane::fuzz::check;

// Every piece between ':' separators, empty ones included.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t colon = text.find(':');
        pieces.emplace_back(text.substr(0, colon));
        if (colon == std::string_view::npos) return pieces;
        text.remove_prefix(colon + 1);
    }
}

// HOME and a directory under it, with one '/' between unless HOME is empty
// or ends in one already.
std::string under_home(std::string_view home, std::string_view directory) {
    std::string path(home);
    if (!path.empty() && !path.ends_with('/')) path += '/';
    return path.append(directory);
}

bool has_equal_entry(const std::vector<std::string>& entries, std::string_view directory) {
    return std::ranges::any_of(entries, [&](const std::string& entry) { return orvane::same_path(entry, directory); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool path_set = input.ConsumeBool();
    const bool home_set = input.ConsumeBool();
    std::string path_text = input.ConsumeRandomLengthString();
    std::string home_text = input.ConsumeRemainingBytesAsString();
    const std::optional<std::string> path = path_set ? std::optional(std::move(path_text)) : std::nullopt;
    const std::optional<std::string> home = home_set ? std::optional(std::move(home_text)) : std::nullopt;

    const std::optional<std::string> result = orvane::build_viewer_search_path(path, home);

    // A directory under HOME containing ':' is always appended: no entry can
    // equal it, since PATH's entries were split at ':' and the system
    // directories have none. So the result is refused exactly then.
    const bool home_has_separator = home && home->find(':') != std::string::npos;
    check(result.has_value() != home_has_separator, "refused exactly when HOME contains ':'");
    if (!result) return 0;

    // What follows PATH's text: nothing, or ':' and the appended entries.
    std::string_view rest = *result;
    std::vector<std::string> appended;
    if (path) {
        check(rest.starts_with(*path), "PATH's text comes first, whole");
        rest.remove_prefix(path->size());
        if (!rest.empty()) {
            check(rest.starts_with(':'), "':' follows PATH's text");
            appended = split(rest.substr(1));
        }
    } else {
        appended = split(rest);
    }
    std::vector<std::string> entries = path ? split(*path) : std::vector<std::string>{};

    std::vector<std::string> offered;
    if (home) {
        for (std::string_view directory : orvane::HOME_TOOL_DIRS) offered.push_back(under_home(*home, directory));
    }
    offered.insert(offered.end(), orvane::SYSTEM_TOOL_DIRS.begin(), orvane::SYSTEM_TOOL_DIRS.end());

    // Walking the offered directories in order: one that an earlier entry
    // equals is left out; any other must be the next appended entry.
    std::size_t next = 0;
    for (const std::string& directory : offered) {
        if (has_equal_entry(entries, directory)) continue;
        check(next < appended.size() && appended[next] == directory, "a missing directory is appended in order");
        entries.push_back(appended[next++]);
    }
    check(next == appended.size(), "nothing but the missing offered directories is appended");

    const std::vector<std::string> final_entries = split(*result);
    for (std::string_view system_directory : orvane::SYSTEM_TOOL_DIRS) {
        check(has_equal_entry(final_entries, system_directory), "each system directory is there");
    }
    return 0;
}
