// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// A child that stops when this process ends, however it ends, where the
// system cannot tie the child's life to ours (macOS has no parent-death
// signal).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>

#include "sys/process_state.hpp"

namespace orvane::sys {

inline constexpr std::chrono::seconds ORPHAN_GUARD_GRACE_PERIOD{5};
inline constexpr std::chrono::milliseconds ORPHAN_GUARD_POLL_INTERVAL{50};

// The guard is a program of its own, orvane-guard (orphan_guard_program.cpp),
// started fresh with posix_spawn, not a fork of this process: a fork keeps, by
// copy-on-write, a private copy of every page this process writes after it,
// for as long as the app runs; the app's own executable started in a guard
// mode would map every library the app links (a program linked with GTK and
// WebKit holds some 30 MiB of private memory, 10 MiB of it written, before it
// does anything). The guard program links the C library alone and holds a
// few hundred KiB whatever the app does. It is started with its three
// streams on the null device and no other descriptor of ours, in a process
// group of its own (a terminal's Ctrl+C and Ctrl+Z go to ours), and handed
// our id, the guarded process's id and its start time on its command line:
//   orvane-guard <our pid> <guarded pid> <guarded process's start time>
// It waits for this process to end: killed outright, crashed or ended
// normally. It then sends the guarded process SIGTERM and SIGCONT (a stopped
// process handles its TERM too) and, should it still run after
// ORPHAN_GUARD_GRACE_PERIOD, SIGKILL; each signal only while the process with
// that id is the one it was handed (same start time, not ended), so that it
// never signals a process that took the id over. When this process ends in
// order, it has stopped the guarded process itself and the guard finds
// nothing to do. The guard ignores the ending signals: only our end, or the
// owner, ends it. The owner ends it (SIGKILL, reaped) when it goes.
class OrphanGuard {
public:
    // Guards `child`, a child of ours not yet reaped (so its id still names
    // it), with the guard program at the path `program`. The error is the
    // error number.
    static std::expected<OrphanGuard, int> start(const std::string& program, pid_t child);
    // Guards whatever process has the id `pid` while it is in the state
    // `handed` (its start time), and nothing else.
    static std::expected<OrphanGuard, int> start(const std::string& program, pid_t pid, const ProcessState& handed);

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

// The guard program's whole life, from its command line (argv as main has
// it): system calls only. Returns its exit status: 0 once its work is done,
// 2 for a command line it cannot read.
int run_orphan_guard(int argc, char** argv);

}  // namespace orvane::sys
