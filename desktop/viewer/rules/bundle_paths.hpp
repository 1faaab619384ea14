// Where the bundle around an executable carries the runtime, the app's orphan
// guard, the tool's entry file and its assets folder (the layout of
// bundle/layout.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bundle/layout.h"

namespace orvane {

inline constexpr std::string_view APP_RUNTIME_NAME = ORVANE_BUNDLE_RUNTIME;
inline constexpr std::string_view APP_GUARD_NAME = ORVANE_BUNDLE_GUARD;

struct BundlePaths {
    std::string runtime;  // beside the executable
    std::string guard;    // beside the executable
    std::string entry;    // under the executable folder's parent
    std::string assets;   // under the executable folder's parent

    friend bool operator==(const BundlePaths&, const BundlePaths&) = default;
};

// The paths for an executable at `executable_path`; nothing when that path
// has no folder, or its folder no parent. Whether the files are there is for
// the caller to ask.
std::optional<BundlePaths> bundle_paths(std::string_view executable_path);

}  // namespace orvane
