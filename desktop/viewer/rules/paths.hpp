// Plain-text path operations on OS paths (bytes, not necessarily UTF-8).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Appends one component with a single '/' between, none when `base` already
// ends in '/' (or is empty).
std::string join_path(std::string_view base, std::string_view component);

// The path without its last component: "/a/b" -> "/a", "/a" -> "/",
// "a" -> "". Nothing for "/" and for the empty path.
std::optional<std::string> parent_path(std::string_view path);

// Two paths are equal when their components are: repeated separators, a
// trailing separator and "." components after the first make no difference.
bool same_path(std::string_view a, std::string_view b);

}  // namespace orvane
