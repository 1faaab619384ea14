#include "viewer/wait.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "sys/process.hpp"
#include "test_support.hpp"
#include "viewer/launch.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TerminationStatusText, DescribesExitsAndSignals) {
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {0 << 8, "exit status: 0"},        {1 << 8, "exit status: 1"},
        {255 << 8, "exit status: 255"},    {SIGKILL, "signal: 9 (SIGKILL)"},
        {SIGTERM, "signal: 15 (SIGTERM)"}, {SIGSEGV | 0x80, "signal: 11 (SIGSEGV) (core dumped)"},
    };
    for (const auto& c : cases) EXPECT_EQ(termination_status_text(c.status), c.text);
}

// Launches the fake viewer the way the app does, on a free port.
class WaitForViewer : public ::testing::Test {
protected:
    ChildProcess launch(std::vector<std::pair<const char*, std::string>> settings) {
        for (auto& [name, value] : settings) env_.emplace_back(std::make_unique<test_support::ScopedEnv>(name, value));
        auto child = start_viewer(
            viewer_launch({test_support::fake_viewer_path(), std::nullopt}, port_, std::nullopt, std::nullopt),
            sys::current_environment());
        EXPECT_TRUE(child);
        return std::move(*child);
    }

    // The settings go back last one first: a variable set twice gets back
    // its value from before the first.
    ~WaitForViewer() override {
        while (!env_.empty()) env_.pop_back();
    }

    std::uint16_t port_ = test_support::unused_port();
    std::vector<std::unique_ptr<test_support::ScopedEnv>> env_;
};

TEST_F(WaitForViewer, ReadyOnALaterPass) {
    ChildProcess child = launch({{"FAKE_VIEWER_DELAY_MS", "200"}});
    const pid_t pid = child.id();
    auto ready = wait_for_viewer(std::move(child), port_);
    ASSERT_TRUE(ready) << ready.error();
    EXPECT_EQ(ready->id(), pid);
    EXPECT_TRUE(test_support::process_running(pid));
    terminate_child(*ready);
}

TEST_F(WaitForViewer, ExitBeforeStartup) {
    const struct {
        std::vector<std::pair<const char*, std::string>> settings;
        const char* message;
    } cases[] = {
        {{{"FAKE_VIEWER_MODE", "exit"}, {"FAKE_VIEWER_EXIT_CODE", "1"}},
         "Orvane CLI viewer exited before startup (exit status: 1)"},
        {{{"FAKE_VIEWER_MODE", "signal"}, {"FAKE_VIEWER_SIGNAL", "9"}},
         "Orvane CLI viewer exited before startup (signal: 9 (SIGKILL))"},
    };
    for (const auto& c : cases) {
        ChildProcess child = launch(c.settings);
        const pid_t pid = child.id();
        const auto result = wait_for_viewer(std::move(child), port_);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.message);
        EXPECT_FALSE(test_support::process_exists(pid));
    }
}

TEST_F(WaitForViewer, TimeoutKillsAndReapsTheViewer) {
    test_support::ScratchDir scratch;
    ChildProcess child =
        launch({{"FAKE_VIEWER_MODE", "no-marker"}, {"FAKE_VIEWER_RECORD", (scratch / "record").string()}});
    const pid_t pid = child.id();
    const auto started = Clock::now();
    const auto result = wait_for_viewer(std::move(child), port_, Clock::now(), 2s);
    const auto took = Clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Orvane CLI viewer did not start on 127.0.0.1:" + std::to_string(port_));
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 3s);
    // Killed outright (no TERM came first) and reaped: no zombie is left for
    // the rest of the app's life.
    EXPECT_FALSE(test_support::process_exists(pid));
    EXPECT_TRUE(test_support::read_records(scratch / "record").signals.empty());
}

TEST_F(WaitForViewer, ProbesAgainEveryPollInterval) {
    // A viewer without the marker is probed until the timeout; it stamps
    // each request it reads, and the passes are about 120 ms apart.
    test_support::ScratchDir scratch;
    ChildProcess child =
        launch({{"FAKE_VIEWER_MODE", "no-marker"}, {"FAKE_VIEWER_RECORD", (scratch / "record").string()}});
    ASSERT_FALSE(wait_for_viewer(std::move(child), port_, Clock::now(), 2s));
    std::vector<std::chrono::nanoseconds> requests;
    for (const std::string& request : test_support::read_records(scratch / "record").requests) {
        requests.push_back(test_support::record_time(request));
    }
    ASSERT_GE(requests.size(), 6u);
    const auto median = test_support::median_gap(requests);
    EXPECT_GE(median, 100ms);
    EXPECT_LT(median, 250ms);
}

// Before the viewer listens every connection is refused, and the next probe
// comes 10 ms later: the wait sees a viewer within a few ms of its starting
// to listen, however long it took to get there. Ten starts, and their
// median, so that a wait that paused 120 ms throughout (a median near
// 60 ms) would not pass by chance, nor a busy machine's odd late wake fail.
TEST_F(WaitForViewer, SeesTheViewerSoonAfterItStartsToListen) {
    std::vector<std::chrono::nanoseconds> lateness;
    for (const char* delay : {"110", "135", "160", "185", "205", "230", "250", "290", "310", "335"}) {
        test_support::ScratchDir scratch;
        ChildProcess child =
            launch({{"FAKE_VIEWER_DELAY_MS", delay}, {"FAKE_VIEWER_RECORD", (scratch / "record").string()}});
        auto ready = wait_for_viewer(std::move(child), port_);
        const auto seen = Clock::now().time_since_epoch();
        ASSERT_TRUE(ready) << ready.error();
        terminate_child(*ready);
        const auto records = test_support::read_records(scratch / "record");
        ASSERT_EQ(records.listening.size(), 1u);
        lateness.push_back(seen - test_support::record_time(records.listening.front()));
    }
    std::ranges::sort(lateness);
    const auto median = (lateness[4] + lateness[5]) / 2;
    EXPECT_LT(median, 35ms) << "longest " << std::chrono::duration<double, std::milli>(lateness.back()).count()
                            << " ms";
}

TEST_F(WaitForViewer, AStopRequestEndsTheWaitAndLeavesNoProcess) {
    // A viewer that would keep the wait going until its timeout.
    test_support::ScratchDir scratch;
    ChildProcess child =
        launch({{"FAKE_VIEWER_MODE", "no-marker"}, {"FAKE_VIEWER_RECORD", (scratch / "record").string()}});
    const pid_t pid = child.id();
    StopFlag stop;
    const test_support::JoiningThread quit([&] {
        std::this_thread::sleep_for(400ms);
        stop.request();
    });
    const auto started = Clock::now();
    const auto result = wait_for_viewer(std::move(child), port_, Clock::now(), 20s, stop);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), STARTUP_STOPPED);
    EXPECT_LT(Clock::now() - started, 10s);  // at the next step, not at the timeout
    EXPECT_FALSE(test_support::process_exists(pid));
    // Stopped as the app's end stops it: TERM first, which it obeyed.
    EXPECT_EQ(test_support::read_records(scratch / "record").signals, std::vector<int>{SIGTERM});
}

// Started with SIGCHLD ignored, the system reaps a viewer that exits at once;
// the wait sees its end at the first check, not at the timeout.
TEST_F(WaitForViewer, AViewerTheSystemReapedIsAnExitNotATimeout) {
    const test_support::ScopedSignalAction ignored(SIGCHLD, SIG_IGN);
    ChildProcess child = launch({{"FAKE_VIEWER_MODE", "exit"}});
    const auto result = wait_for_viewer(std::move(child), port_, Clock::now(), 20s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Orvane CLI viewer exited before startup (status unknown)");
}

TEST_F(WaitForViewer, TheTimeoutCountsFromTheLaunch) {
    // Launched long enough ago: no probe is made, even to a viewer that answers.
    ChildProcess child = launch({});
    const pid_t pid = child.id();
    const auto result = wait_for_viewer(std::move(child), port_, Clock::now() - 3s, 2s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Orvane CLI viewer did not start on 127.0.0.1:" + std::to_string(port_));
    EXPECT_FALSE(test_support::process_exists(pid));
}

TEST_F(WaitForViewer, ASilentViewerCountsTheProbeTimeAgainstTheTimeout) {
    ChildProcess child = launch({{"FAKE_VIEWER_MODE", "silent"}});
    const auto started = Clock::now();
    const auto result = wait_for_viewer(std::move(child), port_, Clock::now(), 2s);
    ASSERT_FALSE(result);
    // Probes of 1.5 s each: the second pass starts past 1.6 s, the third is
    // refused at 3.2 s, when 2 whole seconds have gone.
    EXPECT_LT(Clock::now() - started, 4s);
}

}  // namespace
}  // namespace orvane
