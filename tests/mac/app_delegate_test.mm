// What the application's delegate tells AppKit: a Dock click with no window
// on screen brings a minimised one back; restorable state is decoded
// securely; Quit takes the windows off the screen, and the app hides as the
// last window closes, before the exit handlers run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cocoa_support.hpp"

// The delegate methods the test calls, as AppKit would.
@protocol AppDelegateAnswers
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)visible;
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app;
@end

namespace orvane::shell {
namespace {

using namespace test_support;

id<AppDelegateAnswers> app_delegate() { return static_cast<id<AppDelegateAnswers>>([NSApp delegate]); }

TEST(AppDelegate, ADockClickBringsBackAMinimisedWindow) {
    Log log;
    run_app(log, {window_options("main")}, [](App&, Log& steps) {
        NSWindow* main = find_window("main");
        if (main == nil || !make_key(main)) return fail_step(steps, "no key window");
        // With a window on screen a click only activates the app.
        EXPECT_FALSE([app_delegate() applicationShouldHandleReopen:NSApp hasVisibleWindows:YES]);
        EXPECT_FALSE([main isMiniaturized]);
        [main miniaturize:nil];
        if (!spin_until([&] { return [main isMiniaturized]; }, 10)) return fail_step(steps, "never minimised");
        // AppKit is told the click is handled, and creates nothing.
        EXPECT_FALSE([app_delegate() applicationShouldHandleReopen:NSApp hasVisibleWindows:NO]);
        EXPECT_TRUE(spin_until([&] { return ![main isMiniaturized] && [main isVisible]; }, 10));
        close_window("main");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "exit requested", "exit"}));
}

TEST(AppDelegate, RestorableStateIsDecodedSecurely) {
    Log log;
    run_app(log, {window_options("main")}, [](App&, Log&) {
        EXPECT_TRUE([app_delegate() applicationSupportsSecureRestorableState:NSApp]);
        close_window("main");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "exit requested", "exit"}));
}

// Quit, then at Exit: whether a window is still on screen and whether the
// app has stepped back from the front.
TEST(QuitOffScreenChild, Run) {
    if (std::getenv("ORVANE_MAC_QUIT_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of a Quit test";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Log log;
    run_app(
        log, {window_options("main"), window_options("other")},
        [](App&, Log& steps) {
            if (!wait_until_on_screen("main") || !wait_until_on_screen("other")) {
                return fail_step(steps, "windows never on screen");
            }
            [[NSApp mainMenu] performKeyEquivalent:key_event(@"q", NSEventModifierFlagCommand, find_window("main"))];
        },
        [](RunEvent event, Log&) {
            if (event != RunEvent::Exit) return;
            bool on_screen = false;
            for (NSWindow* window in [NSApp windows]) on_screen = on_screen || [window isVisible];
            std::printf("at exit: %s, %s\n", on_screen ? "a window on screen" : "no window on screen",
                        [NSApp isHidden] ? "hidden" : "not hidden");
        });
}

TEST(AppDelegate, ClosingTheLastWindowHidesTheAppBeforeTheExitHandlersRun) {
    Log log;
    std::vector<std::string> hidden;  // at each exit event
    run_app(
        log, {window_options("main")},
        [](App&, Log& steps) {
            if (!wait_until_on_screen("main")) return fail_step(steps, "the window never came on screen");
            EXPECT_FALSE([NSApp isHidden]);
            close_window("main");
        },
        [&](RunEvent event, Log&) {
            if (event == RunEvent::ExitRequested || event == RunEvent::Exit) {
                hidden.push_back(event_name(event) + (NSApp != nil && [NSApp isHidden] ? ": hidden" : ": not hidden"));
            }
        });
    EXPECT_EQ(log, (Log{"setup", "ready", "exit requested", "exit"}));
    EXPECT_EQ(hidden, (std::vector<std::string>{"exit requested: hidden", "exit: hidden"}));
}

TEST(AppDelegate, QuitTakesTheWindowsOffTheScreenBeforeTheExitHandlerRuns) {
    const ChildRun child = run_in_child("QuitOffScreenChild.Run", "ORVANE_MAC_QUIT_CHILD");
    EXPECT_NE(child.out.find("at exit: no window on screen, hidden\n"), std::string::npos) << child.out << child.err;
}

}  // namespace
}  // namespace orvane::shell
