// Run events, the keys of the application menu and posted tasks, with real
// windows on whichever backend the suite is built with.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "driver.hpp"
#include "fixture.hpp"
#include "joining_thread.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

WindowOptions window(const char* label) {
    WindowOptions options = window_options(label);
    options.inner_size = {400, 300};
    options.centered = true;
    return options;
}

TEST(RunEvents, CloseWindowKeyOnTheLastWindowRequestsExitThenExits) {
    Log log;
    const int status = run_app(log, {window("first"), window("second")}, [](App&, Log& steps) {
        if (!wait_until_on_screen("first") || !wait_until_on_screen("second")) {
            return fail_step(steps, "windows never on screen");
        }
        if (!press_close_key("first")) return fail_step(steps, "the key missed the first window");
        steps.push_back(window_state("second") == WindowState::Shown ? "first closed" : "the key closed both");
        if (!press_close_key("second")) return fail_step(steps, "the key missed the second window");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (Log{"setup", "ready", "first closed", "exit requested", "exit"}));
}

TEST(RunEvents, TheTitleBarsCloseButtonEndsTheRunOnceTheWindowIsGone) {
    Log log;
    const int status = run_app(
        log, {window("main")},
        [](App&, Log& steps) {
            if (!wait_until_on_screen("main")) return fail_step(steps, "window never on screen");
            close_from_title_bar("main");
        },
        [](RunEvent event, Log& steps) {
            if (event != RunEvent::ExitRequested) return;
            steps.push_back(window_state("main") == WindowState::Shown ? "window shown" : "window gone");
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (Log{"setup", "ready", "exit requested", "window gone", "exit"}));
}

TEST(RunEvents, FullScreenKeyTogglesFullScreen) {
    Log log;
    run_app(log, {window("main")}, [](App&, Log& steps) {
        if (!wait_until_on_screen("main")) return fail_step(steps, "window never on screen");
        for (const char* state : {"full screen", "windowed"}) {
            if (!press_full_screen_key("main")) return fail_step(steps, std::string("never ") + state);
            steps.push_back(state);
        }
        close_window("main");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "full screen", "windowed", "exit requested", "exit"}));
}

// Quit may end the process from inside the loop, so it runs in a child: this
// test binary again, with only QuitChild.Run and ORVANE_SHELL_QUIT_CHILD set.
// It prints the run's log at Exit, then what happened after the run.
TEST(QuitChild, Run) {
    if (std::getenv("ORVANE_SHELL_QUIT_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of a Quit test";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Log log;
    const int status = run_app(
        log, {window("main")},
        [](App&, Log& steps) {
            if (!wait_until_on_screen("main")) return fail_step(steps, "window never on screen");
            steps.push_back("quit");
            press_quit_key("main");
            steps.push_back("after the key");
        },
        [](RunEvent event, Log& steps) {
            if (event != RunEvent::Exit) return;
            // Open: not closed yet, on screen or not (the Cocoa backend takes
            // its windows off the screen as Quit begins).
            steps.push_back(window_state("main") != WindowState::None ? "window open" : "no window");
            for (const std::string& line : steps) std::printf("%s\n", line.c_str());
        });
    std::printf("run returned %d\n", status);
    // The app is gone, and took its window with it.
    std::printf("%s\n", window_state("main") == WindowState::None ? "no window" : "window left");
}

TEST(RunEvents, QuitKeyDeliversExitWithoutExitRequested) {
    const ChildRun child = run_in_child("QuitChild.Run", "ORVANE_SHELL_QUIT_CHILD");

    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status << "\n"
                                                                           << child.err;
    // gtest's own lines aside: the run's log at Exit, with no ExitRequested,
    // the window still open while Exit is handled; then either the process
    // ended there, or the run returned and the app closed the window.
    const std::string expected =
        QUIT_ENDS_THE_PROCESS ? "setup\nready\nquit\nexit\nwindow open\n"
                              : "setup\nready\nquit\nafter the key\nexit\nwindow open\nrun returned 0\nno window\n";
    EXPECT_NE(child.out.find(expected), std::string::npos) << child.out;
    if (QUIT_ENDS_THE_PROCESS) {
        EXPECT_EQ(child.out.find("after the key"), std::string::npos) << child.out;
        EXPECT_EQ(child.out.find("run returned"), std::string::npos) << child.out;
    }
    // GNUstep reports an autorelease without a pool on standard error only.
    EXPECT_EQ(child.err.find("without pool"), std::string::npos) << child.err;
}

TEST(RunEvents, ConnectedComesOnceDuringTheBuildBeforeTheSetupHook) {
    Log log;
    Builder builder;
    builder.connected([&] { log.push_back("connected"); });
    builder.setup([&](App& app) {
        log.push_back("setup");
        if (app.create_window(window("main"))) close_window("main");
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    log.push_back("built");
    const Watchdog watchdog;
    app->run([&](App&, RunEvent event) { log.push_back(event_name(event)); });
    EXPECT_EQ(log, (Log{"connected", "built", "setup", "ready", "exit requested", "exit"}));
}

TEST(RunEvents, TasksPostedFromAnotherThreadRunOnTheMainThreadInOrder) {
    Log log;
    const auto main_thread = std::this_thread::get_id();
    JoiningThread worker;
    Builder builder;
    builder.setup([&](App& app) {
        worker = JoiningThread([&app, &log, main_thread] {
            for (const char* name : {"first", "second", "third"}) {
                app.post([&log, main_thread, name](App&) {
                    log.push_back(std::string(name) + (std::this_thread::get_id() == main_thread ? "" : " off main"));
                });
            }
            // The last task opens a window and closes it again, ending the run.
            app.post([](App& posted) {
                if (posted.create_window(window("main"))) close_window("main");
            });
        });
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    {
        const Watchdog watchdog;
        app->run([&](App&, RunEvent event) { log.push_back(event_name(event)); });
    }
    worker.join();  // its last post ended the run, so it is done or about to be

    // Once the loop has ended, a posted task is dropped, not kept for later.
    app->post([&log](App&) { log.push_back("late"); });
    spin_until([] { return false; }, 0.3);
    EXPECT_EQ(log, (Log{"ready", "first", "second", "third", "exit requested", "exit"}));
}

}  // namespace
}  // namespace orvane::shell
