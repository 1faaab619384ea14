// When a process ended, as seen from outside the code under test: a thread
// blocks on a pidfd of the process and stamps the moment it becomes
// readable. A pidfd stays readable after the process is reaped, so the
// stamp does not race with whoever reaps it.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace orvane::test_support {

class ExitStamp {
public:
    explicit ExitStamp(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
        if (fd_ < 0) return;
        thread_ = std::thread([this] {
            pollfd waiting{fd_, POLLIN, 0};
            while (::poll(&waiting, 1, 10'000) < 0) {
            }
            if (waiting.revents & POLLIN) when_ = std::chrono::steady_clock::now();
        });
    }
    ExitStamp(const ExitStamp&) = delete;
    ExitStamp& operator=(const ExitStamp&) = delete;
    ~ExitStamp() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    // The moment the process ended; waits for the watching thread first.
    // Nothing when it did not end within 10 s or could not be watched.
    const std::optional<std::chrono::steady_clock::time_point>& when() const {
        if (thread_.joinable()) thread_.join();
        return when_;
    }

private:
    int fd_;
    mutable std::thread thread_;
    std::optional<std::chrono::steady_clock::time_point> when_;
};

}  // namespace orvane::test_support
