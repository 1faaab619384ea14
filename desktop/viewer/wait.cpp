#include "viewer/wait.hpp"

#include <string.h>
#include <sys/wait.h>

#include "viewer/pause.hpp"
#include "viewer/probe.hpp"

namespace orvane {

std::string termination_status_text(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        const int signal = WTERMSIG(wait_status);
        std::string text = "signal: " + std::to_string(signal);
        if (const char* name = ::sigabbrev_np(signal)) text += std::string(" (SIG") + name + ")";
        if (WCOREDUMP(wait_status)) text += " (core dumped)";
        return text;
    }
    return "wait status: " + std::to_string(wait_status);
}

std::expected<ChildProcess, std::string> wait_for_viewer(ChildProcess child, std::uint16_t port,
                                                         std::chrono::steady_clock::time_point launched_at,
                                                         std::chrono::seconds timeout, const std::stop_token& stop) {
    std::string failure;
    for (;;) {
        if (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - launched_at) >= timeout) {
            failure = "Orvane CLI viewer did not start on 127.0.0.1:" + std::to_string(port);
            break;
        }
        if (stop.stop_requested()) {
            failure = STARTUP_STOPPED;
            break;
        }
        if (probe_viewer(port)) return child;
        if (child.try_wait()) {
            failure = "Orvane CLI viewer exited before startup (" + termination_status_text(*child.exit_status()) + ")";
            break;
        }
        if (!pause_unless_stopped(STARTUP_POLL_INTERVAL, stop)) {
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
