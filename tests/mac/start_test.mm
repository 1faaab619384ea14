// The app's own start on the Cocoa backend, with the fake viewer: Quit, or
// SIGTERM, while the viewer is still starting. Either ends the process inside
// AppKit, so the app runs in a child (this test binary again, with only
// QuitDuringStartChild.Run).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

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
// start (it answers only 4 s later), Cmd+Q, or SIGTERM when
// ORVANE_MAC_START_CHILD is "signal".
TEST(QuitDuringStartChild, Run) {
    if (std::getenv("ORVANE_MAC_START_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of the quit test";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const fs::path record = std::getenv("FAKE_VIEWER_RECORD");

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
            std::printf(find_window("Orvane") == nil ? "no window\n" : "a window\n");
            if (std::string(std::getenv("ORVANE_MAC_START_CHILD")) == "signal") {
                kill(getpid(), SIGTERM);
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
    const char* child_mode;  // ORVANE_MAC_START_CHILD
    bool by_signal;          // SIGTERM, else exit status 0
    friend void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
};

class Start : public ::testing::TestWithParam<Ending> {};

TEST_P(Start, EndingWhileTheViewerStartsLeavesNothingRunning) {
    const Ending& ending = GetParam();
    ScratchDir scratch;
    const fs::path record = scratch / "record";
    const std::string port = std::to_string(unused_port());
    const ScopedEnv settings[] = {
        {"ORVANE_VIEWER_PORT", port},
        {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
        {"ORVANE_DESKTOP_CLI", fake_viewer_path()},
        {"FAKE_VIEWER_RECORD", record.string()},
        {"FAKE_VIEWER_DELAY_MS", "4000"},
    };

    const ChildRun child = run_in_child("QuitDuringStartChild.Run", "ORVANE_MAC_START_CHILD", ending.child_mode);
    const auto viewers = read_records(record).pids;

    if (ending.by_signal) {
        EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGTERM) << "status " << child.status << "\n"
                                                                                     << child.err;
    } else {
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status << "\n"
                                                                                 << child.err;
    }
    // The loop ran during the start, no window showed, the ending came from
    // inside AppKit after the exit handling emptied the slot.
    EXPECT_NE(child.out.find("launched\nno window\nexit, slot empty\n"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("still running"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("run returned"), std::string::npos) << child.out;
    EXPECT_EQ(child.err.find("Orvane:"), std::string::npos) << child.err;
    // The viewer the start launched is gone: killed and reaped by the app,
    // not left to run on after it.
    ASSERT_EQ(viewers.size(), 1u);
    const bool gone = kill(viewers.front(), 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << "viewer " << viewers.front() << " outlived the app";
    if (!gone) kill(viewers.front(), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Endings, Start,
                         ::testing::Values(Ending{"quit", "quit", false}, Ending{"sigterm", "signal", true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvane::shell
