// The stop's checks seen from the kernel's side, with what only Linux has:
// seccomp, to note each wait the stop makes and to take pidfd_open away.
// How long the stop takes after the viewer's end is measured in
// bench/stop_bench.cpp, not bounded here.
#if !defined(__linux__)
#error "child_linux_test.cpp is for Linux"
#endif

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "fake_child.hpp"
#include "joining_thread.hpp"
#include "seccomp_linux.hpp"
#include "sys/exit_watch.hpp"
#include "test_support.hpp"
#include "viewer/child.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::reaped;
using test_support::start_fake;
using test_support::WaitCallLog;

struct Stopped {
    bool ran = false;  // the filters were in place and terminate_child ran
    Clock::duration took{};
    std::vector<Clock::time_point> checks;  // the stop's non-blocking waits on the viewer
};

// terminate_child on a thread of its own, which the filters of
// seccomp_linux.hpp then leave with it.
Stopped stop_on_own_thread(ChildProcess& child, bool without_exit_watch) {
    Stopped stopped;
    test_support::JoiningThread([&] {
        if (without_exit_watch) {
            ASSERT_TRUE(test_support::refuse_pidfd_open());
            const auto watch = sys::ExitWatch::open(child.id());
            ASSERT_FALSE(watch);
            ASSERT_EQ(watch.error(), ENOSYS);
        }
        const WaitCallLog log;
        ASSERT_EQ(log.error(), "");
        const auto started = Clock::now();
        terminate_child(child);
        stopped.took = Clock::now() - started;
        stopped.ran = true;
        stopped.checks = log.checks_of(child.id());
    }).join();
    if (!stopped.ran) {  // leaves no viewer behind
        child.kill();
        child.wait();
    }
    return stopped;
}

TEST(TerminateChild, AViewerThatEndsLaterIsFoundAsItEnds) {
    // However the viewer's end falls within a 50 ms period, the stop checks
    // once before /bin/kill (is there anything to ask?), once when it has
    // finished (the viewer still runs) and once more when the viewer has
    // ended: no check every 50 ms in between.
    for (const int delay : {100, 110, 120, 130, 140}) {
        SCOPED_TRACE("ends " + std::to_string(delay) + " ms after SIGTERM");
        ChildProcess child = start_fake("delay:" + std::to_string(delay));
        const Stopped stopped = stop_on_own_thread(child, false);
        ASSERT_TRUE(stopped.ran);
        EXPECT_GE(stopped.took, std::chrono::milliseconds(delay));
        EXPECT_EQ(stopped.checks.size(), 3u);
        ASSERT_TRUE(child.exit_status());
        EXPECT_TRUE(WIFEXITED(*child.exit_status()));
        EXPECT_TRUE(reaped(child.id()));
    }
}

TEST(TerminateChild, WithoutAnExitWatchItChecksEveryPollInterval) {
    // pidfd_open refused, as on a kernel without it: the stop checks again
    // every 50 ms until the viewer, ending 300 ms after SIGTERM, is found,
    // well before the grace period's SIGKILL.
    ChildProcess child = start_fake("delay:300");
    const Stopped stopped = stop_on_own_thread(child, true);
    ASSERT_TRUE(stopped.ran);
    EXPECT_GE(stopped.took, 300ms);
    EXPECT_LT(stopped.took, 5s);
    ASSERT_TRUE(child.exit_status());
    EXPECT_TRUE(WIFEXITED(*child.exit_status()));
    EXPECT_TRUE(reaped(child.id()));

    ASSERT_GE(stopped.checks.size(), 4u);
    std::vector<std::chrono::nanoseconds> moments;
    for (const auto check : stopped.checks) moments.push_back(check.time_since_epoch());
    const auto median = test_support::median_gap(moments);
    EXPECT_GE(median, 40ms);
    EXPECT_LT(median, 90ms);
}

}  // namespace
}  // namespace orvane
