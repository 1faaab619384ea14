// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/exit_watch.hpp"

#include <cerrno>

namespace orvane::sys {

std::expected<ExitWatch, int> ExitWatch::open(pid_t pid) {
    const int fd = open_exit_watch(pid);
    if (fd < 0) return std::unexpected(-fd);
    return ExitWatch(UniqueFd(fd));
}

std::expected<bool, int> ExitWatch::wait_until(std::chrono::steady_clock::time_point deadline, int wake) const {
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        const int result = wait_for_exit_once(fd_.get(), left > left.zero() ? left : left.zero(), wake);
        if (result == 1) return true;
        if (result == 2) return false;
        if (result == -EINTR) continue;
        if (result < 0) return std::unexpected(-result);
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Woken a little early by the platform's rounding: wait out the rest.
    }
}

}  // namespace orvane::sys
