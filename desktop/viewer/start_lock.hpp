// One start at a time among this user's copies of the app that walk the same
// ports: a copy holds the lock from its choice of port until its viewer has
// answered or its start has failed, so a second copy's walk finds the first
// copy's viewer answering (and reuses it) instead of racing it for the port.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "sys/file_lock.hpp"
#include "viewer/child.hpp"
#include "viewer/port.hpp"
#include "viewer/probe.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/stop_flag.hpp"
#include "viewer/wait.hpp"

namespace orvane {

inline constexpr std::chrono::milliseconds START_LOCK_POLL_INTERVAL{25};

// What nothing of ours bounds while a start holds the lock: the launch
// itself (resolving the runtime, starting the viewer and, on macOS, its
// guard) and the run of /bin/kill when a start asked to end stops its
// viewer; with seconds to spare.
inline constexpr std::chrono::milliseconds START_LOCK_MARGIN{5000};

// The longest a start holds the lock, 62.44 s: the port walk, where every
// candidate may cost a whole probe and the free-port connection (22.44 s);
// the readiness wait up to its timeout (30 s) and after it the longer of a
// last pass (a probe begun just before the timeout, then one pause: 1.87 s)
// and the stop of a start asked to end (its grace period: 5 s); and
// START_LOCK_MARGIN. A copy that holds the lock longer is stopped (Ctrl+Z)
// or hung, and the next copy goes on without the lock.
inline constexpr std::chrono::milliseconds START_LOCK_WAIT_LIMIT =
    PORT_CANDIDATE_COUNT * (PROBE_CONNECT_TIMEOUT + PROBE_RECEIVE_TIMEOUT + PORT_FREE_CONNECT_TIMEOUT) +
    STARTUP_TIMEOUT +
    std::max(PROBE_CONNECT_TIMEOUT + PROBE_RECEIVE_TIMEOUT + STARTUP_POLL_INTERVAL,
             std::chrono::duration_cast<std::chrono::milliseconds>(STOP_GRACE_PERIOD)) +
    START_LOCK_MARGIN;

// "<dir>/orvane-desktop-<user id>-<preferred port>.lock", where <dir> is the
// runtime folder (XDG_RUNTIME_DIR), else the temporary folder (TMPDIR), else
// /tmp; a folder that is not an absolute path is passed over.
std::string start_lock_path(const StartInputs& inputs);

// Waits for the start lock these inputs name, trying every
// START_LOCK_POLL_INTERVAL. Nothing comes back when the lock file cannot be
// had or is still held after `give_up_after` (the start then goes on without
// it), or when `stop` was requested.
std::optional<sys::FileLock> take_start_lock(const StartInputs& inputs, const StopFlag& stop,
                                             std::chrono::nanoseconds give_up_after = START_LOCK_WAIT_LIMIT);

}  // namespace orvane
