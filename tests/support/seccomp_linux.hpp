// What one thread's system calls can be made to do, or be seen doing, with a
// seccomp filter: take pidfd_open away, as on a kernel without it, and note
// every wait for a child process the thread makes. A filter stays on the
// thread that installed it (and on the threads and processes it starts) for
// the rest of its life and never reaches the other threads of the process,
// so a test installs it on a thread of its own.
#pragma once

#if !defined(__linux__)
#error "seccomp_linux.hpp is for Linux"
#endif

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/pipe.hpp"
#include "sys/unique_fd.hpp"

namespace orvane::test_support {

namespace seccomp_detail {

inline sock_filter statement(unsigned code, std::uint32_t k) {
    return sock_filter{static_cast<std::uint16_t>(code), 0, 0, k};
}

// Goes on to the next statement when the loaded call number is `number`,
// else skips it.
inline sock_filter jump_unless(std::uint32_t number) {
    return sock_filter{static_cast<std::uint16_t>(BPF_JMP | BPF_JEQ | BPF_K), 0, 1, number};
}

// Installs on the calling thread a filter that answers `number` with
// `action` and lets every other call through. The listener's descriptor
// when `flags` asks for one, else 0; -1 with errno on failure.
inline int install(std::uint32_t number, std::uint32_t action, unsigned flags) {
    sock_filter filter[] = {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        jump_unless(number),
        statement(BPF_RET | BPF_K, action),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{.len = std::size(filter), .filter = filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
}

}  // namespace seccomp_detail

// From here on pidfd_open fails with ENOSYS on the calling thread.
inline bool refuse_pidfd_open() { return seccomp_detail::install(SYS_pidfd_open, SECCOMP_RET_ERRNO | ENOSYS, 0) == 0; }

// Every wait4 (waitpid's system call) the calling thread makes from its
// construction on: a watching thread is told of each call before the kernel
// runs it, notes it and lets it go on unchanged. Keep the log until the
// thread has made its last wait: without its watcher a wait fails with ENOSYS.
class WaitCallLog {
public:
    struct Call {
        pid_t pid = 0;    // the process waited for (its first argument)
        int options = 0;  // WNOHANG for a check that does not block
        std::chrono::steady_clock::time_point when{};
    };

    WaitCallLog() {
        listener_.reset(seccomp_detail::install(SYS_wait4, SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER));
        if (!listener_) {
            error_ = std::string("seccomp: ") + std::strerror(errno);
            return;
        }
        auto pipe = sys::open_pipe();
        if (!pipe) {
            error_ = std::string("pipe: ") + std::strerror(pipe.error());
            return;
        }
        stop_ = std::move(*pipe);
        watcher_ = std::thread([this] { watch(); });
    }
    ~WaitCallLog() {
        if (watcher_.joinable()) {
            (void)sys::write_byte(stop_.write_end.get());
            watcher_.join();
        }
    }
    WaitCallLog(const WaitCallLog&) = delete;
    WaitCallLog& operator=(const WaitCallLog&) = delete;

    // Empty when the filter and its watcher are in place.
    const std::string& error() const { return error_; }

    std::vector<Call> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    // The moments of the checks (waits with WNOHANG) made on `pid`, oldest first.
    std::vector<std::chrono::steady_clock::time_point> checks_of(pid_t pid) const {
        std::vector<std::chrono::steady_clock::time_point> checks;
        for (const Call& call : calls()) {
            if (call.pid == pid && (call.options & WNOHANG) != 0) checks.push_back(call.when);
        }
        return checks;
    }

private:
    void watch() {
        for (;;) {
            pollfd waiting[] = {{listener_.get(), POLLIN, 0}, {stop_.read_end.get(), POLLIN, 0}};
            if (::poll(waiting, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (waiting[1].revents != 0) return;
            if ((waiting[0].revents & POLLIN) == 0) {
                if (waiting[0].revents != 0) return;  // nothing left that the filter covers
                continue;
            }
            seccomp_notif notice;
            std::memset(&notice, 0, sizeof notice);  // the kernel wants it zeroed
            if (::ioctl(listener_.get(), SECCOMP_IOCTL_NOTIF_RECV, &notice) != 0) continue;  // the caller went away
            {
                const std::lock_guard lock(mutex_);
                calls_.push_back({static_cast<pid_t>(notice.data.args[0]), static_cast<int>(notice.data.args[2]),
                                  std::chrono::steady_clock::now()});
            }
            seccomp_notif_resp answer;
            std::memset(&answer, 0, sizeof answer);
            answer.id = notice.id;
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            (void)::ioctl(listener_.get(), SECCOMP_IOCTL_NOTIF_SEND, &answer);
        }
    }

    sys::UniqueFd listener_;
    sys::Pipe stop_;
    std::string error_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::thread watcher_;
};

}  // namespace orvane::test_support
