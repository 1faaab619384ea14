// Waiting for a launched viewer to answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "viewer/child.hpp"
#include "viewer/rules/termination_text.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

inline constexpr std::chrono::seconds STARTUP_TIMEOUT{30};
inline constexpr std::chrono::milliseconds STARTUP_POLL_INTERVAL{120};
// The pause after a probe whose connection was not made: nothing listens
// yet, and looking again soon costs the viewer nothing.
inline constexpr std::chrono::milliseconds STARTUP_LISTEN_POLL_INTERVAL{10};

// A wait status as text: "exit status: 1", "signal: 9 (SIGKILL)",
// "signal: 11 (SIGSEGV) (core dumped)" (termination_text of the status as
// this system takes it apart).
std::string termination_status_text(int wait_status);

// Probes at once, then again STARTUP_LISTEN_POLL_INTERVAL after a probe that
// found nothing listening and STARTUP_POLL_INTERVAL after one that reached a
// listener without the marker (a viewer still starting is not pressed
// harder), until the viewer answers
// (the child comes back) or it exits (reaped; the message comes back) or the
// timeout, counted from `launched_at`, is reached (the message comes back, and
// the child has been killed outright and reaped). A stop request ends the
// pause between two passes at once, and the probe under way: the child is
// then stopped as terminate_child stops it (TERM, the grace period, KILL) and
// STARTUP_STOPPED comes back.
std::expected<ChildProcess, std::string> wait_for_viewer(
    ChildProcess child, std::uint16_t port,
    std::chrono::steady_clock::time_point launched_at = std::chrono::steady_clock::now(),
    std::chrono::seconds timeout = STARTUP_TIMEOUT, const StopFlag& stop = StopFlag::never());

}  // namespace orvane
