// The app ended by a signal, as kill, a logout, a service manager or its
// terminal ends it: the viewer it launched goes with it, and its parent sees
// the signal that ended it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_fixture.hpp"
#include "app_harness.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test_support::AppProcess;
using App = test_support::AppTest;

struct EndingCase {
    const char* name;
    int signal;
    bool window_shown;  // else while the app still waits for its viewer
    friend void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }
};

class AppEndedBySignal : public App, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(AppEndedBySignal, StopsTheViewerItLaunchedAndEndsByThatSignal) {
    const EndingCase& c = GetParam();
    // Slow to answer when the signal comes during the start.
    AppProcess app(environment({{"FAKE_VIEWER_DELAY_MS", c.window_shown ? "0" : "3000"}}));
    // The window shows once its web view has asked the viewer for the page
    // (seen the same way on X11 and Wayland).
    if (c.window_shown) {
        ASSERT_TRUE(page_requested());
    } else {
        ASSERT_TRUE(test_support::eventually([&] { return !records().pids.empty(); }, 10s));
    }
    const pid_t viewer = records().pids.front();

    ASSERT_EQ(::kill(app.pid(), c.signal), 0);
    const auto status = app.wait_for_exit(10s);
    ASSERT_TRUE(status) << "the app did not end";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    EXPECT_EQ(WTERMSIG(*status), c.signal);
    // Stopped and reaped by the app before it ended: not even a zombie.
    EXPECT_FALSE(test_support::process_exists(viewer));
    // Asked with TERM first, while starting too, as the app's end asks it.
    EXPECT_EQ(records().signals, std::vector<int>{SIGTERM});
}

INSTANTIATE_TEST_SUITE_P(Signals, AppEndedBySignal,
                         ::testing::Values(EndingCase{"term_while_starting", SIGTERM, false},
                                           EndingCase{"int_while_starting", SIGINT, false},
                                           EndingCase{"hup_while_starting", SIGHUP, false},
                                           EndingCase{"term_with_the_window", SIGTERM, true},
                                           EndingCase{"int_with_the_window", SIGINT, true},
                                           EndingCase{"hup_with_the_window", SIGHUP, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Started with an ending signal ignored (nohup; Ctrl+C for a shell's
// background job), the app and the viewer it launches keep it ignored: that
// signal ends neither. The app still ends by another one, and stops its viewer.
class AppStartedWithASignalIgnored : public App, public ::testing::WithParamInterface<int> {};

TEST_P(AppStartedWithASignalIgnored, NeitherItNorItsViewerEndsByIt) {
    const int ignored = GetParam();
    AppProcess app(environment(), test_support::desktop_binary(), {ignored});
    ASSERT_TRUE(page_requested());
    const pid_t viewer = records().pids.front();
    ASSERT_EQ(::kill(viewer, ignored), 0);
    ASSERT_EQ(::kill(app.pid(), ignored), 0);
    // Had the ignored signal been taken, the app would end by it first: a
    // pending signal of a lower number comes before SIGTERM.
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    const auto status = app.wait_for_exit(10s);
    ASSERT_TRUE(status) << "the app did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    // The viewer ran on until the app's stop asked it to end.
    EXPECT_EQ(records().signals, std::vector<int>{SIGTERM});
    EXPECT_FALSE(test_support::process_exists(viewer));
}

INSTANTIATE_TEST_SUITE_P(Signals, AppStartedWithASignalIgnored, ::testing::Values(SIGHUP, SIGINT),
                         [](const auto& test) { return std::string(test.param == SIGHUP ? "hup" : "int"); });

// An ending signal that comes while the app stops its viewer (which here takes
// 1.5 s to end after TERM) is not lost, and does not cut the stop short: the
// viewer still ends in its own time and is reaped, then the app ends by the
// first ending signal that came. So Ctrl+C twice ends the app as once does.
struct DuringTheStopCase {
    const char* name;
    const char* first;  // "ctrl+w" (the last window closed) or a signal's name
    int first_signal;   // when `first` is a signal
    int during_stop;
    int ends_by;
    friend void PrintTo(const DuringTheStopCase& c, std::ostream* out) { *out << c.name; }
};

class AppSignalDuringTheStop : public App, public ::testing::WithParamInterface<DuringTheStopCase> {};

TEST_P(AppSignalDuringTheStop, EndsByTheFirstEndingSignalOnceTheViewerHasEnded) {
    const DuringTheStopCase& c = GetParam();
    AppProcess app(environment({{"FAKE_VIEWER_ON_TERM", "delay:1500"}}));
    const auto window = app.wait_for_window(test_support::kWindowTimeout);
    ASSERT_TRUE(window);
    ASSERT_TRUE(page_requested());
    const pid_t viewer = records().pids.front();

    if (c.first_signal == 0) {
        app.press(*window, c.first);
    } else {
        ASSERT_EQ(::kill(app.pid(), c.first_signal), 0);
    }
    // The viewer has its TERM: the stop is under way.
    ASSERT_TRUE(test_support::eventually([&] { return !records().signals.empty(); }, 10s));
    ASSERT_EQ(::kill(app.pid(), c.during_stop), 0);

    const auto status = app.wait_for_exit(15s);
    ASSERT_TRUE(status) << "the app did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.ends_by) << "status " << *status;
    // Ended in its own time after TERM and reaped by the app before it ended.
    EXPECT_FALSE(test_support::process_exists(viewer)) << "the app ended before its viewer";
    EXPECT_EQ(records().signals, std::vector<int>{SIGTERM});
}

INSTANTIATE_TEST_SUITE_P(Signals, AppSignalDuringTheStop,
                         ::testing::Values(DuringTheStopCase{"last_window_closed_then_term", "ctrl+w", 0, SIGTERM,
                                                             SIGTERM},
                                           DuringTheStopCase{"ctrl_c_twice", "SIGINT", SIGINT, SIGINT, SIGINT},
                                           DuringTheStopCase{"int_then_term", "SIGINT", SIGINT, SIGTERM, SIGINT}),
                         [](const auto& test) { return std::string(test.param.name); });

// Started with the ending signals and SIGCHLD blocked (a mask survives exec),
// the app unblocks them: SIGTERM still ends it, after its viewer, which it
// saw and stopped as ever, and which got an empty mask.
TEST_F(App, StartedWithTheEndingSignalsBlockedItStillEndsBySigterm) {
    AppProcess app(environment(), test_support::desktop_binary(), {}, {SIGTERM, SIGINT, SIGHUP, SIGCHLD});
    ASSERT_TRUE(page_requested());
    const pid_t viewer = records().pids.front();
    EXPECT_EQ(records().blocked, "0");
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    const auto status = app.wait_for_exit(10s);
    ASSERT_TRUE(status) << "the app did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    EXPECT_FALSE(test_support::process_exists(viewer));
    EXPECT_EQ(records().signals, std::vector<int>{SIGTERM});
}

// Started with SIGCHLD ignored (a parent can hand that down), the app still
// sees its viewer exit at once, with its status, long before the readiness
// timeout: the error window and the line.
TEST_F(App, StartedWithSigchldIgnoredItSeesTheViewerExit) {
    AppProcess app(environment({{"FAKE_VIEWER_MODE", "exit"}, {"FAKE_VIEWER_EXIT_CODE", "3"}}),
                   test_support::desktop_binary(), {SIGCHLD});
    const auto window = app.wait_for_window(test_support::kWindowTimeout);
    ASSERT_TRUE(window) << "no error window";
    EXPECT_EQ(app.standard_error(), "Orvane: Orvane CLI viewer exited before startup (exit status: 3)\n");
    app.press(*window, "ctrl+w");
    const auto status = app.wait_for_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

TEST_F(App, ASignalLeavesAReusedViewerRunning) {
    const pid_t viewer = start_running_viewer();
    AppProcess app(environment());
    ASSERT_TRUE(page_requested());
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    const auto status = app.wait_for_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    EXPECT_TRUE(test_support::process_running(viewer));
    stop_running_viewer(viewer);
}

// Listeners that take the probe's connection and never answer hold the start
// 1.5 s each; a signal then still ends the app at once, and no viewer was
// launched. The signal comes at the third listener's probe, by when the
// event loop that handles it surely runs, however slow the machine.
TEST_F(App, ASignalEndsTheAppWhileAProbeHangs) {
    constexpr int kSilentPorts = 4;
    const auto base = test_support::free_port_run(kSilentPorts);
    ASSERT_TRUE(base);
    std::atomic<int> probed = 0;  // the listeners that have had a connection
    std::atomic<bool> done = false;
    std::vector<std::unique_ptr<test_support::LoopbackServer>> silent;
    for (int i = 0; i < kSilentPorts; ++i) {
        silent.push_back(std::make_unique<test_support::LoopbackServer>(
            [&, seen = false](int) mutable {
                if (!std::exchange(seen, true)) ++probed;
                while (!done) std::this_thread::sleep_for(5ms);
            },
            static_cast<std::uint16_t>(*base + i)));
    }
    AppProcess app(environment({{"ORVANE_VIEWER_PORT", std::to_string(*base)}}));
    ASSERT_TRUE(test_support::eventually([&] { return probed >= 3; }, 20s));
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    const auto status = app.wait_for_exit(10s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    done = true;
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    // Well before the probe's own 1.5 s receive limit.
    EXPECT_LT(took, 1s);
    EXPECT_LT(probed, kSilentPorts);
    EXPECT_TRUE(records().pids.empty());
}

// Killed outright, the app runs nothing more; the kernel sends its launched
// viewer SIGTERM (Linux's parent-death signal). The test takes the orphaned
// viewer as its own child (a subreaper), to see how it ended.
TEST_F(App, KilledOutrightItsViewerGoesToo) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const bool window_shown : {false, true}) {
        SCOPED_TRACE(window_shown ? "with the window" : "while starting");
        test_support::ScratchDir scratch;
        const auto record = scratch / "record";
        AppProcess app(environment(
            {{"FAKE_VIEWER_DELAY_MS", window_shown ? "0" : "3000"}, {"FAKE_VIEWER_RECORD", record.string()}}));
        if (window_shown) {
            ASSERT_TRUE(test_support::page_requested_in(record));
        }
        ASSERT_TRUE(test_support::eventually([&] { return !test_support::read_records(record).pids.empty(); }, 10s));
        const pid_t viewer = test_support::read_records(record).pids.front();

        ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
        ASSERT_TRUE(app.wait_for_exit(10s));
        int status = 0;
        const bool ended = test_support::eventually([&] { return ::waitpid(viewer, &status, WNOHANG) == viewer; }, 1s);
        ASSERT_TRUE(ended) << "the viewer outlived the app by a second";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    }
}

}  // namespace
}  // namespace orvane
