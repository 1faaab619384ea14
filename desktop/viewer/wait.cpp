#include "viewer/wait.hpp"

#include "sys/wait_status.hpp"
#include "viewer/probe.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

std::string termination_status_text(int wait_status) {
    return termination_text(sys::decode_wait_status(wait_status));
}

std::expected<ChildProcess, std::string> wait_for_viewer(ChildProcess child, std::uint16_t port,
                                                         std::chrono::steady_clock::time_point launched_at,
                                                         std::chrono::seconds timeout, const StopFlag& stop) {
    std::string failure;
    for (;;) {
        if (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - launched_at) >= timeout) {
            failure = "Orvane CLI viewer did not start on 127.0.0.1:" + std::to_string(port);
            break;
        }
        if (stop.requested()) {
            failure = STARTUP_STOPPED;
            break;
        }
        if (probe_viewer(port, stop)) return child;
        if (child.try_wait()) {
            failure = "Orvane CLI viewer exited before startup (" + termination_status_text(*child.exit_status()) + ")";
            break;
        }
        if (!stop.pause_for(STARTUP_POLL_INTERVAL)) {
            failure = STARTUP_STOPPED;
            break;
        }
    }
    // A failed viewer leaves no process behind: killed, then reaped.
    child.kill();
    child.wait();
    return std::unexpected(std::move(failure));
}

}  // namespace orvane
