// How one viewer is started: the program, its argv and the changes to the
// environment it inherits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "identity.hpp"

namespace orvane {

inline constexpr std::string_view APP_VERSION = identity::VERSION;

// Which program runs the Orvane command-line tool.
struct CliRuntime {
    std::string program;               // an absolute path, a path from the environment, or a bare name
    std::optional<std::string> entry;  // the JavaScript entry file, first in front of the viewer arguments

    friend bool operator==(const CliRuntime&, const CliRuntime&) = default;
};

struct ViewerLaunch {
    std::string program;
    std::vector<std::string> arguments;  // argv[0] is the program as resolved
    std::vector<std::pair<std::string, std::string>> environment_changes;
};

// "<program> [<entry>] viewer --port <port> --no-open", with
// ORVANE_VIEWER_DESKTOP=1, ORVANE_DESKTOP_APP_VERSION, and PATH and
// ORVANE_PGLITE_ASSETS when given.
ViewerLaunch viewer_launch(const CliRuntime& runtime, std::uint16_t port, const std::optional<std::string>& search_path,
                           const std::optional<std::string>& pglite_assets);

// The inherited environment with the changes applied: a changed variable
// keeps its place (later assignments of it go), a new one goes at the end.
std::vector<std::string> apply_environment_changes(std::vector<std::string> environment,
                                                   const std::vector<std::pair<std::string, std::string>>& changes);

}  // namespace orvane
