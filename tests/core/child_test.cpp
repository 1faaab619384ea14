#include "viewer/child.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fake_child.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::reaped;
using test_support::start_fake;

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

// Stopped (SIGSTOP, or Ctrl+Z reaching the app's process group), a viewer
// keeps TERM pending: continued after it, as a shell continues a job it
// kills, it handles it and ends by itself, well within the 5 s grace period.
TEST(TerminateChild, AStoppedViewerHandlesItsTermWithinTheGracePeriod) {
    test_support::ScratchDir scratch;
    ChildProcess child = start_fake("delay:100", "answer", scratch / "record");
    ASSERT_EQ(::kill(child.id(), SIGSTOP), 0);
    int stopped = 0;
    ASSERT_EQ(::waitpid(child.id(), &stopped, WUNTRACED), child.id());
    ASSERT_TRUE(WIFSTOPPED(stopped));
    const auto started = Clock::now();
    terminate_child(child);
    EXPECT_LT(Clock::now() - started, 3s);
    ASSERT_TRUE(child.exit_status());
    EXPECT_TRUE(WIFEXITED(*child.exit_status())) << "status " << *child.exit_status();
    EXPECT_EQ(test_support::read_records(scratch / "record").signals, std::vector<int>{SIGTERM});
}

TEST(TerminateChild, ATermIgnoringViewerGetsSigkillAfterTheGracePeriod) {
    ChildProcess child = start_fake("ignore");
    const auto started = Clock::now();
    terminate_child(child);
    const auto took = Clock::now() - started;
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 7s);
    ASSERT_TRUE(child.exit_status());
    EXPECT_EQ(WTERMSIG(*child.exit_status()), SIGKILL);
    EXPECT_TRUE(reaped(child.id()));
}

TEST(TerminateChild, WithoutTheKillCommandSigkillFollowsTheGracePeriod) {
    ChildProcess child = start_fake("die");
    const auto started = Clock::now();
    terminate_child(child, "/nonexistent/kill");
    EXPECT_GE(Clock::now() - started, 5s);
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

// Started with SIGCHLD ignored, the system reaps a child that ends itself:
// its id may name another process by then. The stop then sends nothing, not
// even the request (the termination program here only notes that it ran),
// and does not wait out the grace period.
TEST(TerminateChild, AChildTheSystemReapedIsNeverSignalled) {
    test_support::ScratchDir scratch;
    const auto ran = scratch / "ran";
    const auto program = scratch / "kill";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\necho \"$@\" >> '" << ran.string() << "'\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const test_support::ScopedSignalAction ignored(SIGCHLD, SIG_IGN);
    ChildProcess child = start_fake("die", "exit");
    ASSERT_TRUE(test_support::eventually([&] { return !test_support::process_exists(child.id()); }, 5s));
    const auto started = Clock::now();
    terminate_child(child, program.string());
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_TRUE(child.lost());
    EXPECT_FALSE(child.exit_status());
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the termination program ran";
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
    EXPECT_TRUE(test_support::process_running(pid));
    const auto status = sys::try_wait(pid);
    ASSERT_TRUE(status);
    EXPECT_FALSE(*status);  // still running
    ChildProcess again(pid);
    again.kill();
    again.wait();
}

// A stored viewer that has ended before its watch is opened (not yet
// reaped): the watch tells of it at once, and taking it reaps it.
TEST(ViewerChild, AViewerThatEndedBeforeItsWatchIsToldAtOnceAndReaped) {
    ViewerChild slot;
    ChildProcess child = start_fake("die");
    const pid_t pid = child.id();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(test_support::eventually(
        [&] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == pid;
        },
        5s));
    slot.store_child(std::move(child));

    const auto watch = slot.watch_child();
    ASSERT_TRUE(watch) << "no watch on an ended viewer";
    const auto started = Clock::now();
    const auto ended = watch->wait_until(Clock::now() + 10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    EXPECT_LT(Clock::now() - started, 2s);
    const auto taken = slot.take_ended_child(pid);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->exit_status());
    EXPECT_TRUE(WIFSIGNALED(*taken->exit_status()));
    EXPECT_TRUE(reaped(pid));
    EXPECT_FALSE(slot.holds_child());
}

}  // namespace
}  // namespace orvane
