// Which program runs the Orvane command-line tool, and where its assets are.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "viewer/rules/bundle_paths.hpp"
#include "viewer/rules/viewer_launch.hpp"
#include "viewer/start_inputs.hpp"

namespace orvane {

inline constexpr std::array<std::string_view, 2> INSTALLED_TOOL_PLACES = {"/opt/homebrew/bin/orvane",
                                                                          "/usr/local/bin/orvane"};

// First match wins: the node override, the runtime and entry file carried
// beside the executable, ORVANE_DESKTOP_CLI, an installed tool in a standard
// place, the bare name "orvane". Never fails.
CliRuntime resolve_cli_runtime(const RuntimeInputs& inputs,
                               std::span<const std::string_view> installed_places = INSTALLED_TOOL_PLACES);

// The assets folder of the bundle around the executable, when it is a directory.
std::optional<std::string> app_pglite_assets(const std::optional<std::string>& executable_path);

// The orphan guard program beside the executable (whether it is there is for
// its start to find out).
std::optional<std::string> app_orphan_guard(const std::optional<std::string>& executable_path);

}  // namespace orvane
