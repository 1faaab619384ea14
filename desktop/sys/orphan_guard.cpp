// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/orphan_guard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "sys/exit_watch.hpp"
#include "sys/process_state.hpp"
#include "sys/signal_exit.hpp"

namespace orvane::sys {
namespace {

// Whether `pid` is still the process that was handed over, and running.
bool still_there(pid_t pid, const ProcessState& handed) {
    const std::optional<ProcessState> now = process_state(pid);
    return now && !now->ended && now->started == handed.started;
}

void pause_once() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ORPHAN_GUARD_POLL_INTERVAL);
    timespec pause{
        .tv_sec = static_cast<time_t>(seconds.count()),
        .tv_nsec = static_cast<long>(std::chrono::nanoseconds(ORPHAN_GUARD_POLL_INTERVAL - seconds).count())};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// The guard's whole life, in the forked child of a process that may have
// threads: system calls only, nothing that allocates or takes a lock.
[[noreturn]] void guard(pid_t parent, pid_t child, const ProcessState& handed) {
    for (const int signal : ENDING_SIGNALS) {
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        ::sigaction(signal, &ignored, nullptr);
    }
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3 && null >= 0; ++fd) {
        if (null != fd) ::dup2(null, fd);
    }
    close_descriptors_from(3);

    // Opened before the check, so that an end after the check is not missed.
    const int watch = open_exit_watch(parent);
    if (::getppid() == parent) {
        if (watch >= 0) {
            while (wait_for_exit_once(watch, std::chrono::hours(24)) <= 0) {
            }
        } else {
            // No watch on this system: the parent has ended once this
            // process has a new one.
            while (::getppid() == parent) pause_once();
        }
    }

    if (still_there(child, handed)) {
        ::kill(child, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + ORPHAN_GUARD_GRACE_PERIOD;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!still_there(child, handed)) ::_exit(0);
            pause_once();
        }
        if (still_there(child, handed)) ::kill(child, SIGKILL);
    }
    ::_exit(0);
}

}  // namespace

std::expected<OrphanGuard, int> OrphanGuard::start(pid_t child) {
    const std::optional<ProcessState> handed = process_state(child);
    if (!handed || handed->ended) return std::unexpected(ESRCH);
    return start(child, *handed);
}

std::expected<OrphanGuard, int> OrphanGuard::start(pid_t pid, const ProcessState& handed) {
    const pid_t parent = ::getpid();
    const pid_t guard_pid = ::fork();
    if (guard_pid < 0) return std::unexpected(errno);
    if (guard_pid == 0) guard(parent, pid, handed);
    return OrphanGuard(guard_pid);
}

OrphanGuard::OrphanGuard(OrphanGuard&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

OrphanGuard& OrphanGuard::operator=(OrphanGuard&& other) noexcept {
    if (this != &other) {
        end();
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

OrphanGuard::~OrphanGuard() { end(); }

void OrphanGuard::end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace orvane::sys
