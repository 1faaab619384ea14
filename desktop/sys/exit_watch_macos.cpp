// macOS only: a kqueue with an EVFILT_PROC filter for NOTE_EXIT on the process.
#if !defined(__APPLE__)
#error "exit_watch_macos.cpp is for macOS"
#endif

#include <signal.h>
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
    struct kevent change{};
    EV_SET(&change, static_cast<std::uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    if (::kevent(queue.get(), &change, 1, nullptr, 0, nullptr) == 0) return queue.release();
    if (errno != ESRCH) return -errno;
    // Darwin refuses the filter for a process that has ended but is not yet
    // reaped. The id still names it then (kill finds it): the queue tells of
    // the end at once, through a user event triggered here, as a pidfd of
    // such a process is readable at once. An id that names nothing stays
    // ESRCH.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return -ESRCH;
    struct kevent ended[2]{};
    EV_SET(&ended[0], 0, EVFILT_USER, EV_ADD | EV_ONESHOT, 0, 0, nullptr);
    EV_SET(&ended[1], 0, EVFILT_USER, 0, NOTE_TRIGGER, 0, nullptr);
    if (::kevent(queue.get(), ended, 2, nullptr, 0, nullptr) != 0) return -errno;
    return queue.release();
}

int wait_for_exit_once(int watch, std::chrono::nanoseconds timeout, int wake) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec limit{.tv_sec = static_cast<time_t>(seconds.count()),
                         .tv_nsec = static_cast<long>((timeout - seconds).count())};
    // The wake descriptor joins the queue (again: adding it is idempotent)
    // in the same call that waits.
    struct kevent change{};
    if (wake >= 0) EV_SET(&change, static_cast<std::uintptr_t>(wake), EVFILT_READ, EV_ADD, 0, 0, nullptr);
    struct kevent event{};
    const int ready = ::kevent(watch, &change, wake >= 0 ? 1 : 0, &event, 1, &limit);
    if (ready < 0) return -errno;
    if (ready == 0) return 0;
    return event.filter == EVFILT_READ ? 2 : 1;
}

}  // namespace orvane::sys
