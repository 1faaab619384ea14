// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// The guard program's side of OrphanGuard. It is built into orvane-guard
// with the platform's process_state and exit_watch files alone, without
// exceptions and linked as C, so that it needs the C library and nothing
// else: system calls only, nothing of the C++ library's own code (no
// std::chrono clock, no allocation, and no checked access to an optional,
// whose failure handler a checked libc++ keeps in the library).
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "sys/exit_watch.hpp"
#include "sys/orphan_guard.hpp"
#include "sys/process_state.hpp"
#include "sys/signal_exit.hpp"

namespace orvane::sys {
namespace {

// Whether `pid` is still the process that was handed over, and running.
bool still_there(pid_t pid, const ProcessState& handed) {
    const ProcessState now = process_state(pid).value_or(ProcessState{.ended = true});  // none: gone
    return !now.ended && now.started == handed.started;
}

std::chrono::nanoseconds monotonic_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void pause_once() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ORPHAN_GUARD_POLL_INTERVAL);
    timespec pause{
        .tv_sec = static_cast<time_t>(seconds.count()),
        .tv_nsec = static_cast<long>(std::chrono::nanoseconds(ORPHAN_GUARD_POLL_INTERVAL - seconds).count())};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Reads a whole decimal number (digits only) into `value`; false when
// `text` is not one.
bool read_number(const char* text, std::uint64_t& value) {
    if (text == nullptr || *text == '\0') return false;
    value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        const auto digit = static_cast<std::uint64_t>(*text - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Reads a process id (a number from 1 up) into `pid`.
bool read_process_id(const char* text, pid_t& pid) {
    std::uint64_t value = 0;
    if (!read_number(text, value) || value == 0 || value > static_cast<std::uint64_t>(INT32_MAX)) return false;
    pid = static_cast<pid_t>(value);
    return true;
}

// Returns once `parent` has ended. Started by it, this process is its child
// until then, and has another parent after: the check that tells when there
// is no watch, or the watch fails for good (anything but EINTR: polled from
// then on, never waited on again at full speed).
void wait_for_end_of(pid_t parent) {
    // Opened before the check, so that an end after the check is not missed.
    const UniqueFd watch(open_exit_watch(parent));
    if (::getppid() != parent) return;
    if (watch) {
        for (;;) {
            const int result = wait_for_exit_once(watch.get(), std::chrono::hours(24));
            if (result > 0) return;
            if (result < 0 && result != -EINTR) break;
        }
    }
    while (::getppid() == parent) pause_once();
}

// TERM, with CONT so that a stopped process handles it (as a shell does for
// `kill %job`), then KILL once the grace period has passed; each only while
// `child` is the process handed.
void stop(pid_t child, const ProcessState& handed) {
    if (!still_there(child, handed)) return;
    ::kill(child, SIGTERM);
    ::kill(child, SIGCONT);
    const auto deadline = monotonic_now() + ORPHAN_GUARD_GRACE_PERIOD;
    while (monotonic_now() < deadline) {
        if (!still_there(child, handed)) return;
        pause_once();
    }
    if (still_there(child, handed)) ::kill(child, SIGKILL);
}

}  // namespace

int run_orphan_guard(int argc, char** argv) {
    for (const int signal : ENDING_SIGNALS) {
        struct sigaction ignored{};
        ignored.sa_handler = SIG_IGN;
        ::sigaction(signal, &ignored, nullptr);
    }
    pid_t parent = 0;
    pid_t child = 0;
    std::uint64_t started = 0;
    if (argc != 4 || !read_process_id(argv[1], parent) || !read_process_id(argv[2], child) ||
        !read_number(argv[3], started)) {
        return 2;
    }
    wait_for_end_of(parent);
    stop(child, ProcessState{.started = started, .ended = false});
    return 0;
}

}  // namespace orvane::sys
