#include "viewer/launch.hpp"

#include <optional>
#include <utility>

#include "sys/orphan_guard.hpp"
#include "sys/os_error.hpp"
#include "sys/process.hpp"
#include "viewer/rules/search_path.hpp"
#include "viewer/runtime.hpp"

namespace orvane {

std::expected<ChildProcess, std::string> start_viewer(const ViewerLaunch& launch,
                                                      const std::vector<std::string>& inherited,
                                                      const std::optional<std::string>& guard_program) {
    const sys::SpawnRequest request{
        .program = launch.program,
        .arguments = launch.arguments,
        .environment = apply_environment_changes(inherited, launch.environment_changes),
        // Should the app be killed outright, its viewer still goes.
        .terminate_with_parent = true,
    };
    const std::expected<pid_t, int> pid = sys::spawn(request);
    if (!pid) return std::unexpected(std::string(LAUNCH_FAILURE_PREFIX) + sys::os_error_text(pid.error()));
    // Without a parent-death signal (macOS) a guard process does that work.
    // Should none start, the viewer runs unguarded, as it did before.
    std::optional<sys::OrphanGuard> guard;
    if (!sys::has_parent_death_signal() && guard_program) {
        if (auto started = sys::OrphanGuard::start(*guard_program, *pid)) guard.emplace(*std::move(started));
    }
    return ChildProcess(*pid, std::move(guard));
}

std::expected<ChildProcess, std::string> launch_viewer(const StartInputs& inputs, std::uint16_t port) {
    const ViewerLaunch launch =
        viewer_launch(resolve_cli_runtime(inputs.runtime), port, build_viewer_search_path(inputs.path, inputs.home),
                      app_pglite_assets(inputs.runtime.executable_path));
    return start_viewer(launch, inputs.environment, app_orphan_guard(inputs.runtime.executable_path));
}

}  // namespace orvane
