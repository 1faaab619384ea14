// Environment entries, "NAME=value", as text. Plain text only: the OS seam
// (desktop/sys) and the viewer core's rules both use it, so it names
// nothing of either and makes no system call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Whether `entry` assigns `name`: "NAME=..." does; "NAME" alone and
// "NAMEX=..." do not.
inline bool assigns_variable(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// The value the first entry that assigns `name` gives it, if one does.
inline std::optional<std::string> find_variable(const std::vector<std::string>& environment, std::string_view name) {
    for (const std::string& entry : environment) {
        if (assigns_variable(entry, name)) return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace orvane
