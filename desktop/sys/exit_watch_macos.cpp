// macOS only: a kqueue with an EVFILT_PROC filter for NOTE_EXIT on the process.
#if !defined(__APPLE__)
#error "exit_watch_macos.cpp is for macOS"
#endif

#include <sys/event.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "sys/descriptor_flags.hpp"
#include "sys/exit_watch.hpp"

namespace orvane::sys {

int open_exit_watch(pid_t pid) {
    UniqueFd queue(::kqueue());
    if (!queue) return -errno;
    if (const int e = set_close_on_exec(queue.get())) return -e;
    struct kevent change {};
    EV_SET(&change, static_cast<std::uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    // ESRCH when the process has already ended: the caller's check finds it then.
    if (::kevent(queue.get(), &change, 1, nullptr, 0, nullptr) != 0) return -errno;
    return queue.release();
}

int wait_for_exit_once(int watch, std::chrono::nanoseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec limit{.tv_sec = static_cast<time_t>(seconds.count()),
                         .tv_nsec = static_cast<long>((timeout - seconds).count())};
    struct kevent event {};
    const int ready = ::kevent(watch, nullptr, 0, &event, 1, &limit);
    if (ready < 0) return -errno;
    return ready > 0 ? 1 : 0;
}

}  // namespace orvane::sys
