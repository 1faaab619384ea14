#include "viewer/wait.hpp"

#include "sys/wait_status.hpp"
#include "viewer/probe.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

std::string termination_status_text(int wait_status) { return termination_text(sys::decode_wait_status(wait_status)); }

std::expected<ChildProcess, std::string> wait_for_viewer(ChildProcess child, std::uint16_t port,
                                                         std::chrono::steady_clock::time_point launched_at,
                                                         std::chrono::seconds timeout, const StopFlag& stop) {
    const auto stopped = [&child] {
        // Asked to stop, the viewer is stopped the way the app's end stops
        // it: TERM first, so it can finish what it writes.
        terminate_child(child);
        return std::unexpected(std::string(STARTUP_STOPPED));
    };
    for (;;) {
        if (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - launched_at) >=
            timeout) {
            // Never ready: killed outright, then reaped.
            child.kill();
            child.wait();
            return std::unexpected("Orvane CLI viewer did not start on 127.0.0.1:" + std::to_string(port));
        }
        if (stop.requested()) return stopped();
        const ProbeOutcome probed = probe_port(port, stop);
        if (probed == ProbeOutcome::Viewer) return child;
        if (child.try_wait()) {
            // Reaped by that check; a process the system reaped itself has no status to show.
            const std::string status =
                child.exit_status() ? termination_status_text(*child.exit_status()) : "status unknown";
            return std::unexpected("Orvane CLI viewer exited before startup (" + status + ")");
        }
        const auto pause = probed == ProbeOutcome::NoListener ? STARTUP_LISTEN_POLL_INTERVAL : STARTUP_POLL_INTERVAL;
        if (!stop.pause_for(pause)) return stopped();
    }
}

}  // namespace orvane
