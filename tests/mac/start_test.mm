// The app's own start on the Cocoa backend, with the fake viewer: Quit while
// the viewer is still starting. Quit ends the process inside AppKit, so the
// app runs in a child (this test binary again, with only
// QuitDuringStartChild.Run and ORVANE_MAC_START_CHILD set).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app.hpp"
#include "fixture.hpp"
#include "startup.hpp"
#include "test_support.hpp"
#include "viewer/child.hpp"

extern char** environ;

namespace orvane::shell::testing_mac {
namespace {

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
            const bool launched = spin_until([&] { return !orvane::testing::read_records(record).pids.empty(); }, 20);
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

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Start, QuitWhileTheViewerStartsLeavesNothingRunning) {
    orvane::testing::ScratchDir scratch;
    const fs::path record = scratch / "record";
    const fs::path out_path = scratch / "out";
    const fs::path err_path = scratch / "err";
    const std::string port = std::to_string(orvane::testing::unused_port());
    const orvane::testing::ScopedEnv settings[] = {
        {"ORVANE_MAC_START_CHILD", "1"},
        {"ORVANE_VIEWER_PORT", port},
        {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
        {"ORVANE_DESKTOP_CLI", orvane::testing::fake_viewer_path()},
        {"FAKE_VIEWER_RECORD", record.string()},
        {"FAKE_VIEWER_DELAY_MS", "4000"},
    };

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char program[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=QuitDuringStartChild.Run";
    char* argv[] = {program, filter, nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program, &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    ASSERT_EQ(spawned, 0);

    // A GNUstep app ignores SIGTERM; a child that hangs is killed.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the app did not end within 60 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string printed = read_file(out_path);
    const std::string errors = read_file(err_path);
    const auto viewers = orvane::testing::read_records(record).pids;

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << errors;
    // The loop ran during the start, no window showed, Quit ended the
    // process from inside AppKit after the exit handling emptied the slot.
    EXPECT_NE(printed.find("launched\nno window\nexit, slot empty\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("still running"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("run returned"), std::string::npos) << printed;
    EXPECT_EQ(errors.find("Orvane:"), std::string::npos) << errors;
    // The viewer the start launched is gone: killed and reaped by the app,
    // not left to run on after it.
    ASSERT_EQ(viewers.size(), 1u);
    const bool gone = kill(viewers.front(), 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << "viewer " << viewers.front() << " outlived the app";
    if (!gone) kill(viewers.front(), SIGKILL);
}

}  // namespace
}  // namespace orvane::shell::testing_mac
