// One start at a time among this user's copies of the app that walk the same
// ports: a copy holds the lock from its choice of port until its viewer has
// answered or its start has failed, so a second copy's walk finds the first
// copy's viewer answering (and reuses it) instead of racing it for the port.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "sys/file_lock.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

inline constexpr std::chrono::milliseconds START_LOCK_POLL_INTERVAL{25};

// "<dir>/orvane-desktop-<user id>-<preferred port>.lock", where <dir> is the
// runtime folder (XDG_RUNTIME_DIR), else the temporary folder (TMPDIR), else
// /tmp; a folder that is not an absolute path is passed over.
std::string start_lock_path(const StartInputs& inputs);

// Waits for the start lock these inputs name, trying every
// START_LOCK_POLL_INTERVAL. Nothing comes back when the lock file cannot be
// had (the start then goes on without it) or when `stop` was requested.
std::optional<sys::FileLock> take_start_lock(const StartInputs& inputs, const StopFlag& stop);

}  // namespace orvane
