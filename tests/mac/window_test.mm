// Windows as WindowOptions describe them: style, sizes, position, title bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app_kit_stand_in.h"
#include "cocoa_support.hpp"
#include "shell/cocoa/window.hpp"
#include "web_view_stand_in.h"

namespace orvane::shell {
namespace {

using namespace test_support;

WindowOptions main_like() {
    WindowOptions options = window_options("main", ExternalUrl{"http://127.0.0.1:17872/"});
    options.inner_size = {640, 420};
    options.min_inner_size = LogicalSize{300, 200};
    options.title_bar_style = TitleBarStyle::Overlay;
    options.hidden_title = true;
    options.centered = true;
    return options;
}

WindowOptions error_like() {
    WindowOptions options = window_options("error", AppPath{"plain.html"});
    options.inner_size = {560, 380};
    options.resizable = false;
    options.centered = true;
    return options;
}

void close_all(Log& log) {
    close_all_windows();
    log.push_back("closed");
}

NSSize inner_size(NSWindow* window) { return [window contentRectForFrameRect:[window frame]].size; }

void expect_web_view_filling(NSWindow* window) {
    WKWebView* view = web_view_of(window);
    EXPECT_NE(view, nil);
    EXPECT_TRUE(NSEqualRects([view frame], [[window contentView] bounds])) << [[window title] UTF8String];
}

// What a press of the left button at `point` of the content view did,
// released `moved` points to its right: how many window drags it started,
// and the events the page got of it.
struct Pressed {
    NSUInteger drags = 0;
    std::vector<NSEventType> page;
};

Pressed press(NSWindow* window, NSPoint point, CGFloat moved, NSInteger clicks = 1) {
    Pressed pressed;
    const NSUInteger drags = [[window standInWindowDrags] count];
    WKWebView* view = web_view_of(window);
    const NSUInteger seen = [[view standInMouseEvents] count];
    // The press reaches the window while the rest waits in the queue, as
    // AppKit hands a press to its window.
    const NSPoint end = NSMakePoint(point.x + moved, point.y);
    if (moved != 0) [NSApp postEvent:mouse_event(window, NSEventTypeLeftMouseDragged, end, clicks) atStart:NO];
    [NSApp postEvent:mouse_event(window, NSEventTypeLeftMouseUp, end, clicks) atStart:NO];
    NSEvent* down = mouse_event(window, NSEventTypeLeftMouseDown, point, clicks);
    [window sendEvent:down];
    // What the window left in the queue reaches it next.
    while (NSEvent* left = [NSApp nextEventMatchingMask:std::numeric_limits<NSEventMask>::max()
                                              untilDate:[NSDate distantPast]
                                                 inMode:NSDefaultRunLoopMode
                                                dequeue:YES]) {
        [window sendEvent:left];
    }
    pressed.drags = [[window standInWindowDrags] count] - drags;
    if (pressed.drags == 1) EXPECT_EQ([[window standInWindowDrags] lastObject], down);
    NSArray* events = [view standInMouseEvents];
    for (NSUInteger i = seen; i < [events count]; ++i)
        pressed.page.push_back([static_cast<NSEvent*>([events objectAtIndex:i]) type]);
    return pressed;
}

TEST(Windows, HaveTheStyleSizesPositionAndTitleBarOfTheirOptions) {
    Log log;
    run_app(log, {main_like(), error_like()}, [](App&, Log& steps) {
        NSWindow* main = find_window("main");
        NSWindow* error = find_window("error");
        ASSERT_NE(main, nil);
        ASSERT_NE(error, nil);

        EXPECT_EQ([main styleMask], NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                        NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable |
                                        NSWindowStyleMaskFullSizeContentView);
        EXPECT_EQ([error styleMask],
                  NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable);

        EXPECT_TRUE([main titlebarAppearsTransparent]);
        EXPECT_EQ([main titleVisibility], NSWindowTitleHidden);
        EXPECT_FALSE([error titlebarAppearsTransparent]);
        EXPECT_EQ([error titleVisibility], NSWindowTitleVisible);

        EXPECT_EQ(inner_size(main).width, 640);
        EXPECT_EQ(inner_size(main).height, 420);
        EXPECT_EQ([main contentMinSize].width, 300);
        EXPECT_EQ([main contentMinSize].height, 200);
        EXPECT_EQ(inner_size(error).width, 560);
        EXPECT_EQ(inner_size(error).height, 380);

        // Centred across, and at or a little above the middle down.
        for (NSWindow* window : {main, error}) {
            const NSRect screen = [[window screen] visibleFrame];
            EXPECT_LE(std::abs(NSMidX([window frame]) - NSMidX(screen)), 1) << [[window title] UTF8String];
            EXPECT_GE(NSMidY([window frame]), NSMidY(screen) - 1) << [[window title] UTF8String];
            EXPECT_TRUE(NSContainsRect(screen, [window frame])) << [[window title] UTF8String];
        }

        // The web view fills the window and has started loading the content.
        for (NSWindow* window : {main, error}) {
            EXPECT_NE(web_view_of(window), nil);
            EXPECT_NE([window delegate], nil);
        }
        EXPECT_EQ(strings([web_view_of(main) standInLoads]), (std::vector<std::string>{"http://127.0.0.1:17872/"}));
        EXPECT_EQ(strings([web_view_of(error) standInLoads]),
                  (std::vector<std::string>{"orvane://localhost/plain.html"}));
        close_all(steps);
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

TEST(Windows, APressInTheTitleBarThatMovesDragsTheWindowAndOneThatDoesNotReachesThePage) {
    constexpr NSEventType DOWN = NSEventTypeLeftMouseDown;
    constexpr NSEventType MOVED = NSEventTypeLeftMouseDragged;
    constexpr NSEventType UP = NSEventTypeLeftMouseUp;
    struct Case {
        const char* name;
        const char* window;
        CGFloat below_top;  // points from the top of the content
        CGFloat moved;
        NSInteger clicks;
        bool full_screen;
        NSUInteger drags;
        std::vector<NSEventType> page;
    };
    const CGFloat under_bar = cocoa::TITLE_BAR_HEIGHT + 4;
    const Case cases[] = {
        {"in the title bar, still", "main", 4, 0, 1, false, 0, {DOWN, UP}},
        {"in the title bar, a double click", "main", 4, 0, 2, false, 0, {DOWN, UP}},
        {"in the title bar, less than a drag", "main", 20, 1, 1, false, 0, {DOWN, MOVED, UP}},
        {"in the title bar, moved", "main", 4, 10, 1, false, 1, {}},
        {"at the title bar's lowest point, moved", "main", cocoa::TITLE_BAR_HEIGHT - 1, 10, 1, false, 1, {}},
        {"under the title bar, moved", "main", under_bar, 10, 1, false, 0, {DOWN, MOVED, UP}},
        {"a standard title bar's window, moved", "error", 4, 10, 1, false, 0, {DOWN, MOVED, UP}},
        {"in full screen, moved", "main", 4, 10, 1, true, 0, {DOWN, MOVED, UP}},
    };
    Log log;
    run_app(log, {main_like(), error_like()}, [&](App&, Log& steps) {
        for (const char* label : {"main", "error"}) {
            NSWindow* window = find_window(label);
            if (window == nil || !make_key(window)) return fail_step(steps, std::string(label) + " never became key");
            // The page has the whole window: nothing of ours lies over it.
            expect_web_view_filling(window);
            EXPECT_EQ([[[window contentView] subviews] count], 1u) << label;
        }
        for (const Case& c : cases) {
            NSWindow* window = find_window(c.window);
            // A press on a window that is not key makes it key first.
            if (!make_key(window)) ADD_FAILURE() << c.name << ": the window never became key";
            if (c.full_screen) [window toggleFullScreen:nil];
            const NSRect bounds = [[window contentView] bounds];
            const Pressed pressed =
                press(window, NSMakePoint(NSMidX(bounds), NSMaxY(bounds) - c.below_top), c.moved, c.clicks);
            EXPECT_EQ(pressed.drags, c.drags) << c.name;
            EXPECT_EQ(pressed.page, c.page) << c.name;
            if (c.full_screen) [window toggleFullScreen:nil];
        }
        // Scrolling in the title bar's height is the page's too.
        NSWindow* main = find_window("main");
        WKWebView* view = web_view_of(main);
        if (!make_key(main)) ADD_FAILURE() << "the window never became key";
        const NSUInteger seen = [[view standInMouseEvents] count];
        const NSRect bounds = [[main contentView] bounds];
        [main sendEvent:mouse_event(main, NSEventTypeScrollWheel, NSMakePoint(NSMidX(bounds), NSMaxY(bounds) - 4))];
        EXPECT_EQ([[view standInMouseEvents] count], seen + 1);
        close_all(steps);
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

TEST(Windows, ATitleIsShownAsWellFormedTextWhateverItsBytes) {
    struct Case {
        const char* title;
        const char* shown;  // U+FFFD is "\xef\xbf\xbd"
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"latin caf\xe9", "latin caf\xef\xbf\xbd"},
        {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"overlong \xc0\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd"},
    };
    std::vector<WindowOptions> windows;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        windows.push_back(window_options(("w" + std::to_string(windows.size())).c_str()));
        windows.back().title = c.title;
        expected.emplace_back(c.shown);
    }
    std::ranges::sort(expected);
    Log log;
    run_app(log, windows, [&](App&, Log& steps) {
        std::vector<std::string> shown;
        for (NSWindow* window in [NSApp windows]) {
            if ([window delegate] == nil || web_view_of(window) == nil) continue;
            shown.emplace_back([window title] != nil ? [[window title] UTF8String] : "(nil)");
        }
        std::ranges::sort(shown);
        EXPECT_EQ(shown, expected);
        close_all(steps);
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

TEST(Windows, AClosedWindowLetsItsWebViewGoAtOnce) {
    Log log;
    run_app(log, {window_options("closing"), window_options("staying")}, [](App&, Log& steps) {
        WKWebView* view = web_view_of(find_window("closing"));
        if (view == nil) return fail_step(steps, "no web view");
        [view retain];
        close_window("closing");
        // Out of its window, which held the last reference but this test's,
        // with no delegate, while the app and its other window go on.
        // (GNUstep keeps references of its own a while longer, so that the
        // view's going itself is not seen here.)
        EXPECT_EQ([view superview], nil);
        EXPECT_EQ([view window], nil);
        EXPECT_EQ([view UIDelegate], nil);
        EXPECT_EQ([view navigationDelegate], nil);
        [view release];
        EXPECT_NE(find_window("staying"), nil);
        close_all(steps);
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

TEST(Windows, ThoseOpenWhenTheAppGoesAreClosedAndReleased) {
    @autoreleasepool {
        std::vector<NSWindow*> windows;  // each retained here too
        // (What the build, the windows and the end leave to autorelease goes
        // before the windows' references are counted.)
        @autoreleasepool {
            auto app = Builder().build(fixture_config());
            ASSERT_TRUE(app) << app.error();
            WindowOptions hidden = window_options("hidden");
            hidden.visible = false;
            for (const WindowOptions& options : {window_options("open"), hidden}) {
                ASSERT_TRUE(app->create_window(options));
            }
            for (NSWindow* window in [NSApp windows]) {
                if ([window delegate] != nil) windows.push_back([window retain]);
            }
            ASSERT_EQ(windows.size(), 2u);
        }
        // Closed, with no delegate left pointing at the backend that went,
        // and this test's reference the last.
        for (NSWindow* window : windows) {
            EXPECT_FALSE([window isVisible]) << [[window title] UTF8String];
            EXPECT_EQ([window delegate], nil) << [[window title] UTF8String];
            EXPECT_EQ([window retainCount], 1u) << [[window title] UTF8String];
            [window release];
        }
    }
}

}  // namespace
}  // namespace orvane::shell
