// What a start takes from the process it runs in: read once, at the top of
// the start (read_start_inputs), and handed down as plain data, so that
// nothing below reads the environment or asks the system who it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/rules/port_text.hpp"

namespace orvane {

// What resolving the program that runs the command-line tool reads.
struct RuntimeInputs {
    std::optional<std::string> node_entry{};       // ORVANE_DESKTOP_NODE_ENTRY
    std::optional<std::string> cli{};              // ORVANE_DESKTOP_CLI
    std::optional<std::string> executable_path{};  // nothing when the system cannot tell
};

struct StartInputs {
    std::uint16_t preferred_port = DEFAULT_VIEWER_PORT;  // from ORVANE_VIEWER_PORT (preferred_viewer_port)
    RuntimeInputs runtime{};
    std::optional<std::string> path{};           // PATH
    std::optional<std::string> home{};           // HOME
    std::optional<std::string> runtime_dir{};    // XDG_RUNTIME_DIR, the start lock's first choice of folder
    std::optional<std::string> temporary_dir{};  // TMPDIR, its second
    unsigned user_id = 0;                        // the user this process acts as
    std::vector<std::string> environment{};      // the whole of it, "NAME=value": what a launched viewer inherits
};

// This process's environment, executable path and effective user, read now.
StartInputs read_start_inputs();

}  // namespace orvane
