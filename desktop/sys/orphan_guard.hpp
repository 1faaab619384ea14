// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// A child that stops when this process ends, however it ends, where the
// system cannot tie the child's life to ours (macOS has no parent-death
// signal).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>

#include "sys/process_state.hpp"

namespace orvane::sys {

inline constexpr std::chrono::seconds ORPHAN_GUARD_GRACE_PERIOD{5};
inline constexpr std::chrono::milliseconds ORPHAN_GUARD_POLL_INTERVAL{50};

// A small process of our own, forked (no program runs in it), that waits for
// this process to end: killed outright, crashed or ended normally. It then
// sends the guarded process SIGTERM and, should that still run after
// ORPHAN_GUARD_GRACE_PERIOD, SIGKILL; each signal only while the process with
// that id is the one it was handed (same start time, not ended), so that it
// never signals a process that took the id over. When this process ends in
// order, it has stopped the guarded process itself and the guard finds
// nothing to do. The guard holds no descriptor of ours and ignores the ending
// signals (a terminal's Ctrl+C reaches the whole process group): only our
// end, or the owner, ends it. The owner ends it (SIGKILL, reaped) when it goes.
class OrphanGuard {
public:
    // Guards `child`, a child of ours not yet reaped (so its id still names
    // it). The error is the error number.
    static std::expected<OrphanGuard, int> start(pid_t child);
    // Guards whatever process has the id `pid` while it is in the state
    // `handed` (its start time), and nothing else.
    static std::expected<OrphanGuard, int> start(pid_t pid, const ProcessState& handed);

    OrphanGuard(OrphanGuard&& other) noexcept;
    OrphanGuard& operator=(OrphanGuard&& other) noexcept;
    OrphanGuard(const OrphanGuard&) = delete;
    OrphanGuard& operator=(const OrphanGuard&) = delete;
    ~OrphanGuard();

    pid_t id() const { return pid_; }

private:
    explicit OrphanGuard(pid_t pid) : pid_(pid) {}
    void end();
    pid_t pid_ = -1;
};

}  // namespace orvane::sys
