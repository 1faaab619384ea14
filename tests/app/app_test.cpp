// The app end to end: the real binary, a real display, real WebKit, and the
// fake viewer standing in for the command-line tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app_fixture.hpp"
#include "app_harness.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"
#include "viewer/probe.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::AppProcess;
using test_support::WindowInfo;
using App = test_support::AppTest;
using Environment = test_support::AppEnvironment;
using test_support::kWindowTimeout;

TEST_F(App, LaunchedViewerIsShownAndStoppedWhenTheWindowCloses) {
    // The app starts holding a stray descriptor, 7, on a file of the test's
    // (a shell opens it and then becomes the app); the viewer must not get it.
    const std::filesystem::path stray = scratch_ / "stray";
    // The file must exist before the script runs: "7<" opens it for reading, and a failed
    // redirection on exec ends the shell.
    test_support::write_file(stray, "");
    const std::filesystem::path with_stray = scratch_ / "with-stray-descriptor";
    // The first exec opens descriptor 7 in the shell itself and the second replaces the shell, so
    // the app keeps both the descriptor and the process id that app.pid() gives.
    test_support::write_file(
        with_stray,
        "#!/bin/sh\nexec 7<'" + stray.string() + "'\nexec '" + test_support::desktop_binary() + "' \"$@\"\n", true);
    AppProcess app(environment(), with_stray.string());
    const auto window = app.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(window);
    std::error_code unreadable;
    // Proves that the app really holds descriptor 7. Without this, the check of the viewer's
    // descriptors further down would pass even if the stray one had never arrived.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(app.pid()) + "/fd/7", unreadable), stray)
        << unreadable.message();
    EXPECT_EQ(window->name, "Orvane");
    EXPECT_GE(window->width, 1280);
    EXPECT_GE(window->height, 820);
    ASSERT_TRUE(page_requested());

    const auto seen = records();
    // One launch, one recorded pid. As an assertion it also guards front() below, which must not
    // be called on an empty vector.
    ASSERT_EQ(seen.pids.size(), 1u);
    EXPECT_EQ(seen.args, (std::vector<std::string>{test_support::fake_viewer_path(), "viewer", "--port",
                                                   std::to_string(port_), "--no-open"}));
    // Just the three standard streams: a "7" here would mean the app had let its own descriptor
    // through to the viewer.
    EXPECT_EQ(seen.fds, (std::vector<std::string>{"0", "1", "2"}));
    const pid_t viewer = seen.pids.front();
    EXPECT_TRUE(test_support::process_running(viewer));

    app.press(*window, "ctrl+w");
    const auto status = app.wait_for_exit(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    // No waiting here: the viewer has to be gone by the time the app itself has ended.
    EXPECT_FALSE(test_support::process_exists(viewer));
    EXPECT_EQ(app.standard_error(), "");
}

// Two things are timed against a viewer that holds back its answer for 2 s: the web engine must be
// started within that time, and no window may appear in it.
TEST_F(App, NothingShowsWhileTheViewerStartsButTheWebEngineDoes) {
    AppProcess app(environment({{"FAKE_VIEWER_DELAY_MS", "2000"}}));
    // A recorded pid shows that the viewer has been launched, so the time limits below start from
    // about that moment.
    ASSERT_TRUE(test_support::eventually([&] { return !records().pids.empty(); }, 5s));
    const auto web_process_running = [&] {
        // The program is matched by the end of its path, because the directory WebKit is installed
        // in differs between systems. An empty argument list is passed over before front() is
        // used.
        for (pid_t child : test_support::child_processes(app.pid())) {
            const auto args = test_support::process_arguments(child);
            if (!args.empty() && args.front().ends_with("WebKitWebProcess")) return true;
        }
        return false;
    };
    // The limit has to stay below the viewer's delay. With 1500 ms of the 2000 ms used at worst,
    // about 500 ms remain for the window check that follows, while the viewer is still silent.
    EXPECT_TRUE(test_support::eventually(web_process_running, 1500ms));
    EXPECT_TRUE(app.windows().empty());  // the viewer has not answered yet

    const auto window = app.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(window);
    ASSERT_TRUE(page_requested());
    app.press(*window, "ctrl+w");
    ASSERT_TRUE(app.wait_for_exit(5s));
}

// The close request comes from the window manager here and not from a key press, and must end in
// the same shutdown of app and viewer.
TEST_F(App, WindowManagerCloseStopsTheViewerToo) {
    AppProcess app(environment());
    const auto window = app.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(window);
    ASSERT_TRUE(page_requested());
    const pid_t viewer = records().pids.front();

    app.close_by_window_manager(*window);
    ASSERT_TRUE(app.wait_for_exit(5s));
    EXPECT_FALSE(test_support::process_exists(viewer));
}

TEST_F(App, QuitFromTheKeyboardStopsTheViewer) {
    AppProcess app(environment());
    const auto window = app.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(window);
    ASSERT_TRUE(page_requested());
    const pid_t viewer = records().pids.front();

    app.press(*window, "ctrl+q");
    ASSERT_TRUE(app.wait_for_exit(5s));
    EXPECT_FALSE(test_support::process_exists(viewer));
}

// A viewer page that holds what the user types: its beforeunload asks to
// keep the user once the text area has something in it.
constexpr const char* EDITOR_PAGE =
    "<!doctype html><title>Editor</title>"
    "<textarea id=\"text\" autofocus style=\"width: 90vw; height: 80vh\"></textarea>"
    "<script>addEventListener('beforeunload', event => {"
    "  if (document.getElementById('text').value !== '') { event.preventDefault(); event.returnValue = ''; }"
    "});</script>";

// Each key gets an app of its own, which is asked to close twice: the first question is answered
// with stay, the second with leave.
TEST_F(App, ClosingOrQuittingWithTypedTextAsksFirstAndStayKeepsTheWindowAndTheViewer) {
    const std::filesystem::path page = scratch_ / "editor.html";
    test_support::write_file(page, EDITOR_PAGE);
    for (const char* key : {"ctrl+w", "ctrl+q"}) {
        SCOPED_TRACE(key);
        AppProcess app(environment({{"FAKE_VIEWER_PAGE", page.string()}}));
        const auto window = app.wait_for_window(kWindowTimeout);
        ASSERT_TRUE(window);
        ASSERT_TRUE(page_requested());
        // Both rounds record into the same file, so the viewer wanted is the last one listed. In
        // the ctrl+q round, front() could name the viewer of the ctrl+w round, which is already
        // gone.
        const pid_t viewer = records().pids.back();
        // Typed by the user, through the X server.
        std::this_thread::sleep_for(500ms);
        // One letter is enough: the text area's value is then no longer empty, so the page's
        // beforeunload handler objects to leaving.
        app.press(*window, "a");
        // The question: a second window of the app, over the main one.
        const auto question = [&]() -> std::optional<WindowInfo> {
            // The main window is known by its id, so a window with another id is the question. The
            // list is read afresh on each call, because the question goes away and comes back
            // between the two answers.
            for (const WindowInfo& shown : app.windows()) {
                if (shown.id != window->id) return shown;
            }
            return std::nullopt;
        };
        // The order matters: after Return the app must still be there to be asked again, while
        // Alt+L ends it and leaves nothing to press keys in.
        for (const char* answer : {"Return", "alt+l"}) {
            SCOPED_TRACE(answer);
            app.press(*window, key);
            ASSERT_TRUE(test_support::eventually([&] { return question().has_value(); }, 10s)) << "no question";
            // Enter stays; Alt+L is Leave.
            app.press(*question(), answer);
            if (std::string_view(answer) == "Return") {
                ASSERT_TRUE(test_support::eventually([&] { return !question().has_value(); }, 10s));
                // Gives an app that wrongly takes stay for leave the time to end, so that the
                // checks below would notice it.
                std::this_thread::sleep_for(500ms);
                // A zero timeout only looks: an empty result means the app is still running.
                EXPECT_FALSE(app.wait_for_exit(0ms)) << "the app ended";
                EXPECT_EQ(app.windows().size(), 1u);
                EXPECT_TRUE(test_support::process_running(viewer));
            }
        }
        const auto status = app.wait_for_exit(10s);
        ASSERT_TRUE(status) << "leave did not end the app";
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_FALSE(test_support::process_exists(viewer));
    }
}

TEST_F(App, ATermIgnoringViewerIsKilledAfterTheGracePeriod) {
    AppProcess app(environment({{"FAKE_VIEWER_ON_TERM", "ignore"}}));
    const auto window = app.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(window);
    ASSERT_TRUE(page_requested());
    const pid_t viewer = records().pids.front();

    // Taken before the key press, so the measured time covers the whole shutdown.
    const auto closed = Clock::now();
    app.press(*window, "ctrl+w");
    // The limit lies well above the 9 s allowed below, so a shutdown of 12 s, say, gets past this
    // line and is reported by its measured time.
    ASSERT_TRUE(app.wait_for_exit(15s));
    const auto took = Clock::now() - closed;
    // Under 5 s the viewer would have been killed before its grace period was over. The upper
    // bound leaves 4 s for the rest of the shutdown.
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 9s);
    EXPECT_FALSE(test_support::process_exists(viewer));
}

TEST_F(App, RunningViewerIsReusedAndLeftRunning) {
    // Returns once the viewer has answered a probe, so the app finds it on the port from the
    // start.
    const pid_t viewer = start_running_viewer();
    {
        AppProcess app(environment());
        const auto window = app.wait_for_window(kWindowTimeout);
        ASSERT_TRUE(window);
        ASSERT_TRUE(page_requested());
        app.press(*window, "ctrl+w");
        ASSERT_TRUE(app.wait_for_exit(5s));
        EXPECT_EQ(app.standard_error(), "");
    }
    EXPECT_EQ(records().pids, std::vector<pid_t>{viewer});  // nothing else was launched
    EXPECT_TRUE(test_support::process_running(viewer));
    EXPECT_TRUE(probe_viewer(port_));
    // The viewer is a child of the test process, not of the app, so it has to be killed and reaped
    // here.
    stop_running_viewer(viewer);
}

TEST_F(App, ASecondCopyReusesTheFirstCopysViewerAndNeverStopsIt) {
    AppProcess first(environment());
    const auto first_window = first.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(first_window);
    ASSERT_TRUE(page_requested());
    const pid_t viewer = records().pids.front();

    {
        // The second copy runs its whole life inside this block while the first stays open, so the
        // checks after it see what its exit did to the shared viewer.
        AppProcess second(environment());
        const auto second_window = second.wait_for_window(kWindowTimeout);
        ASSERT_TRUE(second_window);
        second.press(*second_window, "ctrl+w");
        ASSERT_TRUE(second.wait_for_exit(5s));
    }
    EXPECT_EQ(records().pids.size(), 1u);
    EXPECT_TRUE(probe_viewer(port_));

    first.press(*first_window, "ctrl+w");
    ASSERT_TRUE(first.wait_for_exit(5s));
    EXPECT_FALSE(test_support::process_exists(viewer));
}

// The copy that launched the viewer quits and stops it: the other copy,
// which reused it, is told at once, though its page asks for nothing.
TEST_F(App, TheCopyThatLaunchedTheViewerQuitsAndTheOtherIsTold) {
    // The first copy is up, with its page served, before the second starts. That order settles the
    // roles: the first launches the viewer and the second finds it answering.
    AppProcess first(environment());
    const auto first_window = first.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(first_window);
    ASSERT_TRUE(page_requested());
    AppProcess second(environment());
    const auto second_window = second.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(second_window);
    // page_requested() would be satisfied by the first copy's request alone, so requests with a
    // User-Agent are counted until there are two. Probes end in an empty " ua=" and do not count.
    ASSERT_TRUE(test_support::eventually(
        [&] {
            return std::ranges::count_if(records().requests,
                                         [](const std::string& r) { return !r.ends_with(" ua="); }) >= 2;
        },
        kWindowTimeout));
    ASSERT_EQ(records().pids.size(), 1u);

    first.press(*first_window, "ctrl+w");
    ASSERT_TRUE(first.wait_for_exit(10s));
    EXPECT_TRUE(test_support::eventually(
        [&] {
            // Searches for the line instead of comparing the whole output, which may hold other
            // lines too.
            return second.standard_error().find("Orvane: Orvane CLI viewer stopped answering\n") != std::string::npos;
        },
        5s))
        << second.standard_error();
    second.press(*second_window, "ctrl+w");
    ASSERT_TRUE(second.wait_for_exit(10s));
    // Still the one pid from the start: the second copy reported the loss but launched no
    // replacement.
    EXPECT_EQ(records().pids.size(), 1u) << "nothing started by itself";
}

TEST_F(App, TwoCopiesStartedTogetherShareOneViewer) {
    // Both pick the same port while no viewer answers there yet: only one may
    // launch; the other waits for it and reuses that viewer.
    const Environment slow = environment({{"FAKE_VIEWER_DELAY_MS", "1000"}});
    // Nothing is awaited between the two starts, and the 1 s delay keeps the port silent while
    // both look at it.
    AppProcess first(slow);
    AppProcess second(slow);
    const auto first_window = first.wait_for_window(kWindowTimeout);
    const auto second_window = second.wait_for_window(kWindowTimeout);
    ASSERT_TRUE(first_window && second_window);
    // No failure line (the web engine's own processes may write there too).
    EXPECT_EQ(first.standard_error().find("Orvane: "), std::string::npos) << first.standard_error();
    EXPECT_EQ(second.standard_error().find("Orvane: "), std::string::npos) << second.standard_error();
    ASSERT_EQ(records().pids.size(), 1u) << "both copies launched a viewer";
    const pid_t viewer = records().pids.front();
    EXPECT_TRUE(test_support::process_running(viewer));

    // Only the copy that launched the viewer has it as a child, and stops it.
    const bool first_launched = std::ranges::count(test_support::child_processes(first.pid()), viewer) == 1;
    // Exactly one copy may be the parent: the two answers must differ, so both true or both false
    // fails.
    EXPECT_NE(first_launched, std::ranges::count(test_support::child_processes(second.pid()), viewer) == 1);
    // Which copy wins is left to chance, so the roles are bound by reference. If the second
    // launched the viewer, owner is second with second_window, and other is first with
    // first_window.
    AppProcess& owner = first_launched ? first : second;
    AppProcess& other = &owner == &first ? second : first;
    const auto& other_window = &other == &first ? first_window : second_window;
    const auto& owner_window = &owner == &first ? first_window : second_window;
    // The copy that only reuses the viewer closes first. The other way round, the viewer would
    // already be stopped and the probe after this could show nothing.
    other.press(*other_window, "ctrl+w");
    ASSERT_TRUE(other.wait_for_exit(5s));
    EXPECT_TRUE(probe_viewer(port_));
    owner.press(*owner_window, "ctrl+w");
    ASSERT_TRUE(owner.wait_for_exit(5s));
    EXPECT_FALSE(test_support::process_exists(viewer));
}

// The message must tell an exit status from a signal. expect_failure waits 20 s for the error
// window, less than the 30 s startup limit, so the app has to notice the ending itself and not
// just run out of time.
TEST_F(App, ViewerEndingBeforeItAnswers) {
    const struct {
        Environment settings;
        std::string message;
    } cases[] = {
        {{{"FAKE_VIEWER_MODE", "exit"}, {"FAKE_VIEWER_EXIT_CODE", "1"}},
         "Orvane CLI viewer exited before startup (exit status: 1)"},
        {{{"FAKE_VIEWER_MODE", "signal"}, {"FAKE_VIEWER_SIGNAL", "9"}},
         "Orvane CLI viewer exited before startup (signal: 9 (SIGKILL))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expect_failure(c.settings, c.message);
    }
}

TEST_F(App, LaunchFailure) {
    // The path lies in the test's scratch directory, where no such file was created, so the launch
    // fails with the system's error 2, "No such file or directory".
    expect_failure({{"ORVANE_DESKTOP_CLI", (scratch_ / "no-such-orvane").string()}},
                   "Could not launch the Orvane CLI viewer: No such file or directory (os error 2)");
}

TEST_F(App, NoFreePort) {
    const auto base = test_support::free_port_run(12);
    ASSERT_TRUE(base);
    // Owning the servers here keeps their ports occupied until the test ends, through the app's
    // whole run.
    std::vector<std::unique_ptr<test_support::LoopbackServer>> taken;
    // The loop takes 12 ports, both ends of the range in the message included: with a base of
    // 40000 these are 40000 to 40011. Counting in unsigned keeps the bound from wrapping at 65535.
    for (unsigned port = *base; port < *base + 12u; ++port) {
        // The servers do answer HTTP, but with a 404, so the app must neither take them for a
        // viewer nor treat their ports as free.
        taken.push_back(std::make_unique<test_support::LoopbackServer>(
            test_support::answer_with("HTTP/1.1 404 Not Found\r\n\r\n"), static_cast<std::uint16_t>(port)));
    }
    expect_failure(
        {{"ORVANE_VIEWER_PORT", std::to_string(*base)}},
        "No local port was available between " + std::to_string(*base) + " and " + std::to_string(*base + 11));
    EXPECT_TRUE(records().pids.empty());  // nothing was launched
}

TEST_F(App, ViewerThatNeverAnswersTimesOutAfterThirtySeconds) {
    const auto started = Clock::now();
    // The error window is due only after 30 s, so the usual 20 s wait would give up too early; 45
    // s leaves room.
    expect_failure({{"FAKE_VIEWER_MODE", "no-marker"}},
                   "Orvane CLI viewer did not start on 127.0.0.1:" + std::to_string(port_), 45s);
    // A lower bound only, as the measured time also includes starting and closing the app.
    EXPECT_GE(Clock::now() - started, 30s);
    // The probes went on for the 30 s counted from the launch, and no longer:
    // the last one came less than 30 s after the viewer (launched just
    // before) began to listen, give or take its own delays.
    const auto seen = records();
    ASSERT_EQ(seen.listening.size(), 1u);
    ASSERT_FALSE(seen.requests.empty());
    const auto probing =
        test_support::record_time(seen.requests.back()) - test_support::record_time(seen.listening.front());
    EXPECT_GT(probing, 29s);
    EXPECT_LT(probing, 32s);
}

TEST_F(App, WithoutADisplayTheBuildFails) {
    // The line says which display could not be opened, or that none was named.
    const struct {
        // An unset variable (nullopt) and an empty one are separate cases, and both must lead to
        // the same "not set" message.
        std::optional<std::string> x11, wayland;
        std::string missing;
    } cases[] = {
        {std::nullopt, std::nullopt, "DISPLAY and WAYLAND_DISPLAY are not set"},
        {"", "", "DISPLAY and WAYLAND_DISPLAY are not set"},
        {":4243", std::nullopt, ":4243"},
        {std::nullopt, "orvane-test-no-such-wayland", "orvane-test-no-such-wayland"},
    };
    for (const auto& c : cases) {
        AppProcess app(environment({{"DISPLAY", c.x11}, {"WAYLAND_DISPLAY", c.wayland}}));
        const auto status = app.wait_for_exit(10s);
        ASSERT_TRUE(status) << c.missing;
        // WEXITSTATUS has a meaning only for a process that exited by itself, so this has to hold
        // before the status is compared with 101.
        ASSERT_TRUE(WIFEXITED(*status)) << c.missing;
        EXPECT_EQ(WEXITSTATUS(*status), 101) << c.missing;
        EXPECT_EQ(app.standard_error(), "failed to build Orvane desktop app: cannot open display: " + c.missing + "\n");
    }
    // Checked once after the loop, since all the cases share one record: none of them got as far
    // as launching a viewer.
    EXPECT_TRUE(records().pids.empty());
}

}  // namespace
}  // namespace orvane
