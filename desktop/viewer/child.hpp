// The viewer process the app launched, and the slot that owns it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "sys/exit_watch.hpp"
#include "sys/orphan_guard.hpp"

namespace orvane {

inline constexpr std::chrono::nanoseconds STOP_GRACE_PERIOD = std::chrono::seconds(5);
inline constexpr std::chrono::milliseconds STOP_POLL_INTERVAL{50};
inline constexpr std::string_view TERMINATION_PROGRAM = "/bin/kill";

// A child-process handle. Releasing it (destruction) does nothing to the
// process: it is neither signalled nor reaped. Where the system cannot tie the
// child's life to ours, the handle may carry the guard that stops the child
// should this process end without doing so (killed outright, crashed); the
// guard ends with the handle.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid, std::optional<sys::OrphanGuard> guard = std::nullopt)
        : pid_(pid), guard_(std::move(guard)) {}
    ChildProcess(ChildProcess&&) noexcept = default;
    ChildProcess& operator=(ChildProcess&&) noexcept = default;

    pid_t id() const { return pid_; }
    // The wait status, once the process has been reaped through this handle.
    const std::optional<int>& exit_status() const { return exit_status_; }
    // The process has ended and was reaped by something else (the system
    // itself, when SIGCHLD was ignored): its id no longer names it, and its
    // status is lost.
    bool lost() const { return lost_; }

    // Checks without blocking; true once the process has ended (reaped now,
    // or lost). Any other failed check is reported as false.
    bool try_wait();
    // Blocks until the process has ended; EINTR is retried, other failures
    // end the wait silently.
    void wait();
    // SIGKILL, unless the process has been reaped already or is lost: a lost
    // process's id may name another process by now.
    void kill();
    // SIGCONT, with the same care: a stopped process runs again and handles
    // what was sent to it while it was stopped.
    void resume();

private:
    pid_t pid_;
    std::optional<int> exit_status_;
    bool lost_ = false;
    std::optional<sys::OrphanGuard> guard_;
};

// The stop sequence for one process: "/bin/kill -TERM <pid>" and SIGCONT
// (as a shell continues a job it kills: a process stopped by SIGSTOP, or by
// a Ctrl+Z that reached our process group, would keep its TERM pending and
// never handle it), then a check at once when that command has finished and
// again each time the process ends (or every STOP_POLL_INTERVAL where the
// system cannot tell of its end), and SIGKILL with a blocking reap once
// STOP_GRACE_PERIOD has passed. Every stop of a launched viewer goes this
// way, during the start as at the end. A process already reaped or lost is
// not signalled at all.
void terminate_child(ChildProcess& child, std::string_view termination_program = TERMINATION_PROGRAM);

// The app's managed record of the viewer it launched and that became ready.
class ViewerChild {
public:
    // Puts the handle into the slot; a handle already there is released.
    void store_child(ChildProcess child);
    // Empties the slot and stops its process, holding the lock throughout.
    // Does nothing when the slot is empty.
    void stop_viewer();
    bool holds_child();

    // A watch on the end of the process in the slot, opened under the lock
    // (nothing reaps it meanwhile); nothing when the slot is empty, the
    // process has been reaped, or the system has no such watch.
    std::optional<sys::ExitWatch> watch_child();
    // Takes the process out of the slot when it is the one with id `pid` and
    // has ended (reaped now, or lost): the slot is empty afterwards and the
    // handle holds its end. Nothing otherwise: the slot is as it was.
    std::optional<ChildProcess> take_ended_child(pid_t pid);
    // The id of the process in the slot.
    std::optional<pid_t> child_id();

private:
    std::mutex mutex_;
    std::optional<ChildProcess> slot_;
};

}  // namespace orvane
