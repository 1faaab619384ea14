// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// Waking when a child process ends, instead of checking it again and again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>

#include "sys/unique_fd.hpp"

namespace orvane::sys {

// A watch on one process's end: a pidfd on Linux, a kqueue with a process
// filter on macOS. Open it while the process cannot have been reaped yet
// (a child of ours not yet waited for), so its id still names it; for
// another process, check after opening that the id still names the one
// meant. A process that has ended but is not yet reaped is told of at
// once, on both systems. It only tells that the process has ended; reaping
// is still the caller's.
class ExitWatch {
public:
    // The error is the error number (ENOSYS where the system has no such watch).
    static std::expected<ExitWatch, int> open(pid_t pid);

    // Blocks until the process has ended (true; at once if it ended after
    // the watch was opened) or the deadline has come (false), or, given a
    // descriptor `wake` (a pipe's read end), until that is readable (false,
    // and what is there stays to be read). EINTR goes on for the time left;
    // other failures are the error number. Once it has told of the end, do
    // not wait again: a kqueue tells only once.
    std::expected<bool, int> wait_until(std::chrono::steady_clock::time_point deadline, int wake = -1) const;

private:
    explicit ExitWatch(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// The platform halves. open_exit_watch: a descriptor (close-on-exec) or -errno.
// wait_for_exit_once: 1 when ended, 2 when `wake` (-1: none) is readable, 0
// when `timeout` passed, -errno on failure (EINTR too).
int open_exit_watch(pid_t pid);
int wait_for_exit_once(int watch, std::chrono::nanoseconds timeout, int wake = -1);

}  // namespace orvane::sys
