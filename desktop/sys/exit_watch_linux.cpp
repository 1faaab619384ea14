// Linux only: a pidfd (pidfd_open, Linux 5.3), readable once the process has ended.
#if !defined(__linux__)
#error "exit_watch_linux.cpp is for Linux"
#endif

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "sys/exit_watch.hpp"

namespace orvane::sys {

int open_exit_watch(pid_t pid) {
    // Through syscall(): older C libraries have no wrapper. The pidfd is close-on-exec by nature.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -errno : static_cast<int>(fd);
}

int wait_for_exit_once(int watch, std::chrono::nanoseconds timeout, int wake) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec limit{.tv_sec = static_cast<time_t>(seconds.count()),
                         .tv_nsec = static_cast<long>((timeout - seconds).count())};
    pollfd waiting[2] = {{watch, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::ppoll(waiting, wake >= 0 ? 2 : 1, &limit, nullptr);
    if (ready < 0) return -errno;
    if (ready == 0) return 0;
    return waiting[0].revents != 0 ? 1 : 2;
}

}  // namespace orvane::sys
