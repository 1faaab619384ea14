#include "viewer/child.hpp"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <chrono>

#include "sys/exit_watch.hpp"
#include "sys/process.hpp"
#include "exit_stamp.hpp"
#include "test_support.hpp"
#include "viewer/probe.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The fake viewer with the given reaction to SIGTERM. In mode "answer" it is
// returned once it answers, which it does only after its SIGTERM disposition
// is in place.
ChildProcess start_fake(const std::string& on_term, const std::string& mode = "answer") {
    const std::uint16_t port = test_support::unused_port();
    std::vector<std::string> environment = sys::current_environment();
    environment.push_back("FAKE_VIEWER_ON_TERM=" + on_term);
    environment.push_back("FAKE_VIEWER_MODE=" + mode);
    environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(port));
    const auto pid = sys::spawn({.program = test_support::fake_viewer_path(),
                                 .arguments = {"fake-viewer"},
                                 .environment = environment});
    EXPECT_TRUE(pid);
    if (mode == "answer") {
        EXPECT_TRUE(test_support::eventually([&] { return probe_viewer(port); }, 5s));
    }
    return ChildProcess(*pid);
}

bool reaped(pid_t pid) { return !test_support::process_exists(pid); }

TEST(TerminateChild, AnObedientViewerIsStoppedAtOnce) {
    ChildProcess child = start_fake("die");
    const auto started = Clock::now();
    terminate_child(child);
    EXPECT_LT(Clock::now() - started, 500ms);
    ASSERT_TRUE(child.exit_status());
    EXPECT_TRUE(WIFSIGNALED(*child.exit_status()));
    EXPECT_EQ(WTERMSIG(*child.exit_status()), SIGTERM);
    EXPECT_TRUE(reaped(child.id()));
}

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

TEST(TerminateChild, ATermIgnoringViewerGetsSigkillAfterTheGracePeriod) {
    ChildProcess child = start_fake("ignore");
    const auto started = Clock::now();
    terminate_child(child);
    const auto took = Clock::now() - started;
    EXPECT_GE(took, STOP_GRACE_PERIOD);
    EXPECT_LT(took, STOP_GRACE_PERIOD + 2s);
    ASSERT_TRUE(child.exit_status());
    EXPECT_EQ(WTERMSIG(*child.exit_status()), SIGKILL);
    EXPECT_TRUE(reaped(child.id()));
}

TEST(TerminateChild, WithoutTheKillCommandSigkillFollowsTheGracePeriod) {
    ChildProcess child = start_fake("die");
    const auto started = Clock::now();
    terminate_child(child, "/nonexistent/kill");
    EXPECT_GE(Clock::now() - started, STOP_GRACE_PERIOD);
    ASSERT_TRUE(child.exit_status());
    EXPECT_EQ(WTERMSIG(*child.exit_status()), SIGKILL);
}

TEST(TerminateChild, AViewerThatAlreadyCrashedIsCollectedAtOnce) {
    ChildProcess child = start_fake("die", "exit");
    // Wait until it has ended, without reaping it: it is a zombie now.
    const auto ended = [&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(child.id()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == child.id();
    };
    ASSERT_TRUE(test_support::eventually(ended, 5s));
    const auto started = Clock::now();
    terminate_child(child);
    EXPECT_LT(Clock::now() - started, 500ms);
    ASSERT_TRUE(child.exit_status());
    EXPECT_TRUE(WIFEXITED(*child.exit_status()));
}

TEST(ViewerChild, StopEmptiesTheSlotAndASecondStopDoesNothing) {
    ViewerChild slot;
    slot.stop_viewer();  // empty: returns at once, runs nothing
    ChildProcess child = start_fake("die");
    const pid_t pid = child.id();
    slot.store_child(std::move(child));
    EXPECT_TRUE(slot.holds_child());
    slot.stop_viewer();
    EXPECT_FALSE(slot.holds_child());
    EXPECT_TRUE(reaped(pid));
    const auto started = Clock::now();
    slot.stop_viewer();
    EXPECT_LT(Clock::now() - started, 50ms);
}

TEST(ViewerChild, ReleasingAHandleNeitherSignalsNorReaps) {
    ChildProcess running = start_fake("die");
    const pid_t pid = running.id();
    {
        ViewerChild slot;
        slot.store_child(std::move(running));
    }  // released with the slot
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(test_support::process_exists(pid));
    const auto status = sys::try_wait(pid);
    ASSERT_TRUE(status);
    EXPECT_FALSE(*status);  // still running
    ChildProcess again(pid);
    again.kill();
    again.wait();
}

}  // namespace
}  // namespace orvane
