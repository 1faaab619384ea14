// Run events: the last window closed by its key equivalent, Quit, and tasks
// posted from other threads.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app_kit_stand_in.h"
#include "fixture.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

WindowOptions window(const char* label) {
    WindowOptions options = window_options(label);
    options.inner_size = {400, 300};
    options.centered = true;
    return options;
}

bool any_window_visible() {
    for (const char* title : {"first", "second", "main"}) {
        if (find_window(title) != nil) return true;
    }
    return false;
}

// Sends the key equivalent as the key window receives it from AppKit.
void press(NSString* key, NSEventModifierFlags modifiers) {
    NSWindow* target = [NSApp keyWindow];
    [NSApp sendEvent:key_event(key, modifiers, target)];
}

// Logs why a step failed and closes every window, so the run still ends.
void fail_step(Log& log, const std::string& why) {
    log.push_back("failed: " + why);
    for (const char* title : {"first", "second", "main"}) [find_window(title) close];
}

// Presses Cmd+W with the window titled `title` as the key window, and says
// whether that window closed. The virtual display's window manager may move
// the focus between the two steps, so a press that reached no window is
// tried again, up to three times.
bool close_with_key(const char* title) {
    for (int attempt = 0; attempt < 3 && find_window(title) != nil; ++attempt) {
        if (make_key(find_window(title))) press(@"w", NSEventModifierFlagCommand);
    }
    return find_window(title) == nil;
}

TEST(RunEvents, CloseWindowKeyOnTheLastWindowRequestsExitThenExits) {
    Log log;
    const int status = run_app(
        log, {window("first"), window("second")},
        [](App&, Log& steps) {
            if (!close_with_key("first")) return fail_step(steps, "Cmd+W missed the first window");
            steps.push_back(find_window("second") != nil ? "first closed" : "Cmd+W closed both");
            if (!close_with_key("second")) return fail_step(steps, "Cmd+W missed the second window");
            steps.push_back("second closed");
        },
        nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (Log{"setup", "ready", "first closed", "second closed", "exit requested", "exit"}));
}

TEST(RunEvents, TheWindowIsOffScreenWhenExitIsRequested) {
    Log log;
    Builder builder;
    builder.setup([](App& app) { (void)app.create_window(window("main")); });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    app->run([&](App&, RunEvent event) {
        if (event == RunEvent::Ready) [find_window("main") performClose:nil];
        if (event == RunEvent::ExitRequested) log.push_back(any_window_visible() ? "window shown" : "window gone");
        if (event == RunEvent::Exit) log.push_back("exit");
    });
    EXPECT_EQ(log, (Log{"window gone", "exit"}));
}

TEST(RunEvents, ToggleFullScreenKeyReachesTheKeyWindow) {
    Log log;
    run_app(log, {window("main")}, [](App&, Log& steps) {
        NSWindow* main = find_window("main");
        if (!make_key(main)) return fail_step(steps, "never key");
        const NSUInteger before = [main fullScreenToggleCount];
        press(@"f", NSEventModifierFlagCommand | NSEventModifierFlagControl);
        steps.push_back("toggled " + std::to_string([main fullScreenToggleCount] - before));
        [main close];
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "toggled 1", "exit requested", "exit"}));
}

TEST(RunEvents, TheAppActivatesItselfWhenItHasFinishedLaunching) {
    Log log;
    Builder builder;
    builder.setup([&](App& app) {
        log.push_back("activations at setup " + std::to_string([NSApp standInActivations]));
        if (app.create_window(window("main"))) [find_window("main") close];
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    log.push_back("activations when built " + std::to_string([NSApp standInActivations]));
    app->run([&](App&, RunEvent event) { log.push_back(event_name(event)); });
    EXPECT_EQ(log, (Log{"activations when built 0", "activations at setup 1", "ready", "exit requested", "exit"}));
}

TEST(RunEvents, ConnectedComesOnceDuringTheBuildBeforeTheSetupHook) {
    Log log;
    Builder builder;
    builder.connected([&] { log.push_back("connected"); });
    builder.setup([&](App& app) {
        log.push_back("setup");
        if (app.create_window(window("main"))) [find_window("main") close];
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    log.push_back("built");
    app->run([&](App&, RunEvent event) { log.push_back(event_name(event)); });
    EXPECT_EQ(log, (Log{"connected", "built", "setup", "ready", "exit requested", "exit"}));
}

TEST(RunEvents, TasksPostedFromAnotherThreadRunOnTheMainThreadInOrder) {
    Log log;
    const auto main_thread = std::this_thread::get_id();
    std::thread worker;
    Builder builder;
    builder.setup([&](App& app) {
        worker = std::thread([&app, &log, main_thread] {
            for (const char* name : {"first", "second", "third"}) {
                app.post([&log, main_thread, name](App&) {
                    log.push_back(std::string(name) + (std::this_thread::get_id() == main_thread ? "" : " off main"));
                });
            }
            // The last task opens a window and closes it again, ending the run.
            app.post([](App& posted) {
                if (posted.create_window(window("main"))) [find_window("main") close];
            });
        });
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    app->run([&](App&, RunEvent event) { log.push_back(event_name(event)); });
    // The worker's last post ended the run, so it is done or about to be.
    if (worker.joinable()) worker.join();

    // Once the loop has ended, a posted task is dropped, not kept for later.
    app->post([&log](App&) { log.push_back("late"); });
    spin_until([] { return false; }, 0.3);
    EXPECT_EQ(log, (Log{"ready", "first", "second", "third", "exit requested", "exit"}));
}

// Quit ends the process from inside the loop, so it runs in a child: this
// test binary again, with only QuitChild.Run and ORVANE_MAC_QUIT_CHILD set.
TEST(QuitChild, Run) {
    if (std::getenv("ORVANE_MAC_QUIT_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of Quit";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Log log;
    run_app(
        log, {window("main")},
        [](App&, Log& steps) {
            steps.push_back("quit");
            // Cmd+Q, whichever window is key (none need be).
            [[NSApp mainMenu] performKeyEquivalent:key_event(@"q", NSEventModifierFlagCommand)];
            steps.push_back("still running after Cmd+Q");
        },
        [](Log& steps) {
            steps.push_back(find_window("main") != nil ? "window open" : "no window");
            for (const std::string& line : steps) std::printf("%s\n", line.c_str());
        });
    std::printf("run returned\n");
}

TEST(RunEvents, QuitDeliversExitOnlyAndEndsTheProcess) {
    const ChildRun child = run_in_child("QuitChild.Run", "ORVANE_MAC_QUIT_CHILD");

    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status << "\n"
                                                                             << child.err;
    // gtest's own lines aside, the child printed the run's log at Exit and
    // never came back from run().
    EXPECT_NE(child.out.find("setup\nready\nquit\nexit\nwindow open\n"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("still running"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("run returned"), std::string::npos) << child.out;
    EXPECT_EQ(child.err.find("without pool"), std::string::npos) << child.err;
}

}  // namespace
}  // namespace orvane::shell
