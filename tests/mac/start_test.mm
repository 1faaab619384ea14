// The app's own start on the Cocoa backend, with the fake viewer: Quit while
// the viewer is still starting. Quit ends the process inside AppKit, so the
// app runs in a child (this test binary again, with only
// QuitDuringStartChild.Run).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app.hpp"
#include "fixture.hpp"
#include "startup.hpp"
#include "test_support.hpp"
#include "viewer/child.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

namespace fs = std::filesystem;

// Runs the app as `run` builds it; once the fake viewer has recorded its
// start (it answers only 4 s later), Cmd+Q.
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

TEST(Start, QuitWhileTheViewerStartsLeavesNothingRunning) {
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

    const ChildRun child = run_in_child("QuitDuringStartChild.Run", "ORVANE_MAC_START_CHILD");
    const auto viewers = read_records(record).pids;

    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status << "\n"
                                                                             << child.err;
    // The loop ran during the start, no window showed, Quit ended the
    // process from inside AppKit after the exit handling emptied the slot.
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

}  // namespace
}  // namespace orvane::shell
