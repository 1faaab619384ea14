// The app's own start on the Cocoa backend, with the fake viewer: Quit, or
// an ending signal (SIGTERM, SIGINT, SIGHUP), while the viewer is still
// starting or once its window shows. Each ends the process inside AppKit, so
// the app runs in a child (this test binary again, with only
// QuitDuringStartChild.Run).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app.hpp"
#include "cocoa_support.hpp"
#include "startup.hpp"
#include "test_support.hpp"
#include "viewer/child.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

namespace fs = std::filesystem;

// Runs the app as `run` builds it; once the fake viewer has recorded its
// start (and, with ORVANE_MAC_START_WINDOW set, once the main window shows),
// Cmd+Q, or the signal ORVANE_MAC_START_CHILD names ("TERM", "INT", "HUP"); or,
// for "HUP,TERM" (started with SIGHUP ignored), SIGHUP and then SIGTERM.
TEST(QuitDuringStartChild, Run) {
    if (std::getenv("ORVANE_MAC_START_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of the quit test";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const fs::path record = std::getenv("FAKE_VIEWER_RECORD");
    const std::string mode = std::getenv("ORVANE_MAC_START_CHILD");
    const bool with_window = std::getenv("ORVANE_MAC_START_WINDOW") != nullptr;
    const int signal = mode == "TERM" || mode == "HUP,TERM" ? SIGTERM
                       : mode == "INT"                      ? SIGINT
                       : mode == "HUP"                      ? SIGHUP
                                                            : 0;

    Builder builder;
    builder.manage(std::make_shared<ViewerChild>());
    builder.manage(std::make_shared<StartupTask>());
    builder.setup(run_startup);
    auto app = std::move(builder).build(configuration_context());
    ASSERT_TRUE(app) << app.error();
    app->run([&](App& running, RunEvent event) {
        if (event == RunEvent::Ready) {
            // The loop keeps running while the viewer starts: this waits in it.
            const bool launched = spin_until([&] { return !read_records(record).pids.empty(); }, 20);
            std::printf(launched ? "launched\n" : "never launched\n");
            if (with_window) (void)spin_until([&] { return find_window("Orvane") != nil; }, 20);
            std::printf(find_window("Orvane") == nil ? "no window\n" : "a window\n");
            if (signal != 0) {
                // Taken as an ending signal, a SIGHUP would come first.
                if (mode == "HUP,TERM") kill(getpid(), SIGHUP);
                kill(getpid(), signal);
                // The signal reaches the loop once this handler has returned.
                return;
            }
            [[NSApp mainMenu] performKeyEquivalent:key_event(@"q", NSEventModifierFlagCommand)];
            std::printf("still running after Cmd+Q\n");
        }
        handle_run_event(running, event);
        if (event == RunEvent::Exit) {
            std::printf("exit, slot %s\n", running.state<ViewerChild>().holds_child() ? "holds a viewer" : "empty");
        }
    });
    std::printf("run returned\n");
}

// How the child ended the app, and what its end must look like.
struct Ending {
    const char* name;
    const char* child_mode;    // ORVANE_MAC_START_CHILD
    int by_signal;             // the signal that ends the process, else 0: exit status 0
    bool window_shown;         // else while the viewer still starts
    bool hup_ignored = false;  // started with SIGHUP ignored, as nohup starts it
    friend void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
};

class Start : public ::testing::TestWithParam<Ending> {};

TEST_P(Start, EndingLeavesNothingRunning) {
    const Ending& ending = GetParam();
    ScratchDir scratch;
    const fs::path record = scratch / "record";
    const std::string port = std::to_string(unused_port());
    const ScopedEnv settings[] = {
        {"ORVANE_VIEWER_PORT", port},
        {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
        {"ORVANE_DESKTOP_CLI", fake_viewer_path()},
        {"FAKE_VIEWER_RECORD", record.string()},
        {"FAKE_VIEWER_DELAY_MS", ending.window_shown ? "0" : "4000"},
        {"ORVANE_MAC_START_WINDOW", ending.window_shown ? std::optional<std::string>("1") : std::nullopt},
    };

    std::optional<ScopedSignalAction> ignoring;
    if (ending.hup_ignored) ignoring.emplace(SIGHUP, SIG_IGN);
    const ChildRun child = run_in_child("QuitDuringStartChild.Run", "ORVANE_MAC_START_CHILD", ending.child_mode);
    const auto seen = read_records(record);

    if (ending.by_signal != 0) {
        EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == ending.by_signal)
            << "status " << child.status << "\n"
            << child.err;
    } else {
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status << "\n"
                                                                               << child.err;
    }
    // The loop ran during the start, the window showed only when the viewer
    // answered, the ending came from inside AppKit after the exit handling
    // emptied the slot.
    const std::string shown = ending.window_shown ? "a window\n" : "no window\n";
    EXPECT_NE(child.out.find("launched\n" + shown + "exit, slot empty\n"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("still running"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("run returned"), std::string::npos) << child.out;
    EXPECT_EQ(child.err.find("Orvane:"), std::string::npos) << child.err;
    // The viewer the start launched got TERM first, as at every stop, and is
    // gone: stopped and reaped by the app, not left to run on after it.
    ASSERT_EQ(seen.pids.size(), 1u);
    EXPECT_EQ(seen.signals, std::vector<int>{SIGTERM});
    const bool gone = kill(seen.pids.front(), 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << "viewer " << seen.pids.front() << " outlived the app";
    if (!gone) kill(seen.pids.front(), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Endings, Start,
                         ::testing::Values(Ending{"quit", "quit", 0, false}, Ending{"sigterm", "TERM", SIGTERM, false},
                                           Ending{"sigint", "INT", SIGINT, false},
                                           Ending{"sighup", "HUP", SIGHUP, false},
                                           Ending{"sigterm_with_the_window", "TERM", SIGTERM, true},
                                           Ending{"quit_with_the_window", "quit", 0, true},
                                           Ending{"sighup_ignored_from_the_start", "HUP,TERM", SIGTERM, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvane::shell
