// The stop's timing seen from outside, with what only Linux has: a pidfd to
#if !defined(__linux__)
#error "child_linux_test.cpp is for Linux"
#endif

// stamp a process's end, and seccomp to take pidfd_open away.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>

#include "exit_stamp_linux.hpp"
#include "fake_child.hpp"
#include "sys/exit_watch.hpp"
#include "viewer/child.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::reaped;
using test_support::start_fake;

TEST(TerminateChild, AViewerThatEndsLaterIsFoundAsItEnds) {
    // Ends 105 ms after SIGTERM. A check every 50 ms would find it at the
    // check at about 150 ms, some 45 ms after its end; the stop wakes on the
    // end itself instead.
    ChildProcess child = start_fake("delay:105");
    const test_support::ExitStamp ended(child.id());
    const auto started = Clock::now();
    terminate_child(child);
    const auto returned = Clock::now();
    EXPECT_GE(returned - started, 105ms);
    ASSERT_TRUE(ended.when());
    EXPECT_LT(returned - *ended.when(), 20ms);
    ASSERT_TRUE(child.exit_status());
    EXPECT_TRUE(WIFEXITED(*child.exit_status()));
    EXPECT_TRUE(reaped(child.id()));
}

// From here on pidfd_open fails with ENOSYS in this process, as on a kernel
// without it.
bool refuse_pidfd_open() {
    const auto statement = [](unsigned code, std::uint32_t k) {
        return sock_filter{static_cast<std::uint16_t>(code), 0, 0, k};
    };
    sock_filter filter[] = {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        {static_cast<std::uint16_t>(BPF_JMP | BPF_JEQ | BPF_K), 0, 1, SYS_pidfd_open},
        statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{.len = std::size(filter), .filter = filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(TerminateChildDeathTest, WithoutAnExitWatchItChecksEveryPollInterval) {
    // In a child process of the test, so the refusal stays there. A viewer
    // that ends 125 ms after SIGTERM is found at the check at about 150 ms
    // (the middle of a pause: /bin/kill may take a while to end after it
    // has sent the signal).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stop = [] {
        ChildProcess child = start_fake("delay:125");
        if (!refuse_pidfd_open()) std::_Exit(2);
        const auto watch = sys::ExitWatch::open(child.id());
        if (watch || watch.error() != ENOSYS) std::_Exit(3);
        const auto started = Clock::now();
        terminate_child(child);
        const auto took = Clock::now() - started;
        if (!child.exit_status() || !WIFEXITED(*child.exit_status())) std::_Exit(4);
        std::_Exit(took >= 145ms && took < 1s ? 0 : 5);
    };
    EXPECT_EXIT(stop(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane
