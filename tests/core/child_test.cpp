#include "viewer/child.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>

#include "sys/process.hpp"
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
    const std::uint16_t port = testing::unused_port();
    std::vector<std::string> environment = sys::current_environment();
    environment.push_back("FAKE_VIEWER_ON_TERM=" + on_term);
    environment.push_back("FAKE_VIEWER_MODE=" + mode);
    environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(port));
    const auto pid = sys::spawn({.program = testing::fake_viewer_path(),
                                 .arguments = {"fake-viewer"},
                                 .environment = environment});
    EXPECT_TRUE(pid);
    if (mode == "answer") {
        EXPECT_TRUE(testing::eventually([&] { return probe_viewer(port); }, 5s));
    }
    return ChildProcess(*pid);
}

bool reaped(pid_t pid) { return !testing::process_exists(pid); }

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

TEST(TerminateChild, ChecksEveryPollInterval) {
    // Ends 120 ms after SIGTERM: found at the check at about 150 ms.
    ChildProcess child = start_fake("delay:120");
    const auto started = Clock::now();
    terminate_child(child);
    const auto took = Clock::now() - started;
    EXPECT_GE(took, 120ms);
    EXPECT_LT(took, 1s);
    ASSERT_TRUE(child.exit_status());
    EXPECT_TRUE(WIFEXITED(*child.exit_status()));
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
    ASSERT_TRUE(testing::eventually(ended, 5s));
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
    EXPECT_TRUE(testing::process_exists(pid));
    const auto status = sys::try_wait(pid);
    ASSERT_TRUE(status);
    EXPECT_FALSE(*status);  // still running
    ChildProcess again(pid);
    again.kill();
    again.wait();
}

}  // namespace
}  // namespace orvane
