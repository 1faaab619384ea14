#include "viewer/launch.hpp"

#include "sys/os_error.hpp"
#include "sys/process.hpp"
#include "viewer/search_path.hpp"

namespace orvane {

std::expected<ChildProcess, std::string> start_viewer(const ViewerLaunch& launch) {
    const sys::SpawnRequest request{
        .program = launch.program,
        .arguments = launch.arguments,
        .environment = apply_environment_changes(sys::current_environment(), launch.environment_changes),
        // Should the app be killed outright, its viewer still goes.
        .terminate_with_parent = true,
    };
    const std::expected<pid_t, int> pid = sys::spawn(request);
    if (!pid) return std::unexpected(std::string(LAUNCH_FAILURE_PREFIX) + sys::os_error_text(pid.error()));
    return ChildProcess(*pid);
}

std::expected<ChildProcess, std::string> launch_viewer(std::uint16_t port) {
    return start_viewer(viewer_launch(resolve_cli_runtime(), port, build_viewer_search_path(), app_pglite_assets()));
}

}  // namespace orvane
