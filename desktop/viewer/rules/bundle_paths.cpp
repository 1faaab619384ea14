/*
 * Works on the path text alone, climbing twice from the executable and joining fixed names onto
 * the two folders reached.
 */
#include "viewer/rules/bundle_paths.hpp"

#include "viewer/rules/paths.hpp"

namespace orvane {

std::optional<BundlePaths> bundle_paths(std::string_view executable_path) {
    const std::optional<std::string> directory = parent_path(executable_path);
    if (!directory) return std::nullopt;
    const std::optional<std::string> contents = parent_path(*directory);
    // A bare name such as "app" stops here: its folder is "", which has no parent.
    if (!contents) return std::nullopt;
    return BundlePaths{
        .runtime = join_path(*directory, APP_RUNTIME_NAME),
        .guard = join_path(*directory, APP_GUARD_NAME),
        .entry = join_path(*contents, ORVANE_BUNDLE_ENTRY),
        .assets = join_path(*contents, ORVANE_BUNDLE_ASSETS),
    };
}

}  // namespace orvane
