/*
 * Gathers the process's environment, executable path and effective user into one plain value. The
 * variables are looked up in a single copy of the environment, which then becomes part of the
 * result.
 */
#include "viewer/start_inputs.hpp"

#include <string_view>
#include <utility>

#include "shared/environment.hpp"
#include "sys/executable_path.hpp"
#include "sys/process.hpp"

namespace orvane {

StartInputs read_start_inputs() {
    std::vector<std::string> environment = sys::current_environment();
    const auto variable = [&environment](std::string_view name) { return find_variable(environment, name); };
    StartInputs inputs;
    inputs.preferred_port = preferred_viewer_port(variable("ORVANE_VIEWER_PORT"));
    inputs.runtime = {
        .node_entry = variable("ORVANE_DESKTOP_NODE_ENTRY"),
        .cli = variable("ORVANE_DESKTOP_CLI"),
        .executable_path = sys::executable_path(),
    };
    inputs.path = variable("PATH");
    inputs.home = variable("HOME");
    inputs.runtime_dir = variable("XDG_RUNTIME_DIR");
    inputs.temporary_dir = variable("TMPDIR");
    inputs.user_id = sys::effective_user_id();
    // Moved only after the last lookup: `variable` refers to this same vector, and would search a
    // moved-from one.
    inputs.environment = std::move(environment);
    return inputs;
}

}  // namespace orvane
