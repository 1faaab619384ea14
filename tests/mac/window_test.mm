// Windows as WindowOptions describe them: style, sizes, position, title bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The window's drag strip, or nil.
OrvaneTitleBarDragStrip* drag_strip_of(NSWindow* window) {
    for (NSView* view in [[window contentView] subviews]) {
        if ([view isKindOfClass:[OrvaneTitleBarDragStrip class]]) return static_cast<OrvaneTitleBarDragStrip*>(view);
    }
    return nil;
}

// Where the strip is: at the top of the content, across its whole width,
// the title bar's height, above every other view.
void expect_strip_along_the_top(NSWindow* window, OrvaneTitleBarDragStrip* strip) {
    const NSRect bounds = [[window contentView] bounds];
    const NSRect frame = [strip frame];
    EXPECT_EQ(NSMinX(frame), NSMinX(bounds));
    EXPECT_EQ(NSWidth(frame), NSWidth(bounds));
    EXPECT_EQ(NSMaxY(frame), NSMaxY(bounds));
    EXPECT_EQ(NSHeight(frame), cocoa::TITLE_BAR_HEIGHT);
    EXPECT_EQ([[[window contentView] subviews] lastObject], strip);
}

void expect_web_view_filling(NSWindow* window) {
    WKWebView* view = web_view_of(window);
    EXPECT_NE(view, nil);
    EXPECT_TRUE(NSEqualRects([view frame], [[window contentView] bounds])) << [[window title] UTF8String];
}

// Presses and releases the left button at `point` of the window's content
// view, as AppKit delivers a click to the window; the press, and how many
// window drags the click started.
std::pair<NSEvent*, NSUInteger> click(NSWindow* window, NSPoint point, NSInteger clicks = 1) {
    const NSUInteger before = [[window standInWindowDrags] count];
    const NSPoint at = [[window contentView] convertPoint:point toView:nil];
    NSEvent* press = nil;
    for (NSEventType type : {NSEventType{NSEventTypeLeftMouseDown}, NSEventType{NSEventTypeLeftMouseUp}}) {
        NSEvent* event = [NSEvent mouseEventWithType:type
                                            location:at
                                       modifierFlags:0
                                           timestamp:0
                                        windowNumber:[window windowNumber]
                                             context:nil
                                         eventNumber:0
                                          clickCount:clicks
                                            pressure:1];
        if (press == nil) press = event;
        [window sendEvent:event];
    }
    return {press, [[window standInWindowDrags] count] - before};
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

TEST(Windows, AnOverlayTitleBarHasADragStripAlongTheTopAboveTheWebView) {
    Log log;
    run_app(log, {main_like(), error_like()}, [](App&, Log& steps) {
        NSWindow* main = find_window("main");
        NSWindow* error = find_window("error");
        OrvaneTitleBarDragStrip* strip = drag_strip_of(main);
        if (main == nil || error == nil || strip == nil) {
            ADD_FAILURE() << "a window or the drag strip is missing";
            return close_all(steps);
        }
        // Only the overlay title bar has one; the web view fills either
        // window.
        EXPECT_EQ(drag_strip_of(error), nil);
        expect_strip_along_the_top(main, strip);
        for (NSWindow* window : {main, error}) expect_web_view_filling(window);
        EXPECT_TRUE([strip mouseDownCanMoveWindow]);

        // It follows the window's size.
        [main setContentSize:NSMakeSize(900, 500)];
        expect_strip_along_the_top(main, strip);
        expect_web_view_filling(main);

        // A press on the strip starts a window drag with that press; one just
        // below it reaches the web view and moves nothing, as does a press at
        // the top of a window with the standard title bar.
        for (NSWindow* window : {main, error}) {
            if (!make_key(window)) ADD_FAILURE() << [[window title] UTF8String] << " never became key";
        }
        const NSRect bounds = [[main contentView] bounds];
        const auto [press, drags] = click(main, NSMakePoint(NSMidX(bounds), NSMaxY(bounds) - 4));
        EXPECT_EQ(drags, 1u);
        EXPECT_EQ([[main standInWindowDrags] lastObject], press);
        EXPECT_EQ(click(main, NSMakePoint(NSMidX(bounds), NSMaxY(bounds) - cocoa::TITLE_BAR_HEIGHT - 4)).second, 0u);
        const NSRect error_bounds = [[error contentView] bounds];
        EXPECT_EQ(click(error, NSMakePoint(NSMidX(error_bounds), NSMaxY(error_bounds) - 4)).second, 0u);
        close_all(steps);
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

TEST(Windows, TheDragStripLeavesFullScreenToThePageAndComesBackAfter) {
    Log log;
    run_app(log, {main_like()}, [](App&, Log& steps) {
        NSWindow* main = find_window("main");
        OrvaneTitleBarDragStrip* strip = drag_strip_of(main);
        if (strip == nil || !make_key(main)) return fail_step(steps, "no drag strip, or the window never became key");
        const NSRect bounds = [[main contentView] bounds];
        const NSPoint top = NSMakePoint(NSMidX(bounds), NSMaxY(bounds) - 4);
        [main toggleFullScreen:nil];
        EXPECT_TRUE([strip isHiddenOrHasHiddenAncestor]);
        EXPECT_EQ(click(main, top).second, 0u) << "the top of the page takes no click in full screen";
        [main toggleFullScreen:nil];
        EXPECT_FALSE([strip isHiddenOrHasHiddenAncestor]);
        EXPECT_EQ(click(main, top).second, 1u);
        close_all(steps);
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

// Sets `key` to `value` (removes it, for nil) among the defaults given on
// the command line, which come before every other, as a setting of the user
// would for the process.
void set_argument(NSString* key, NSString* value) {
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    NSMutableDictionary* arguments = [NSMutableDictionary dictionary];
    NSDictionary* now = [defaults volatileDomainForName:NSArgumentDomain];
    if (now != nil) [arguments addEntriesFromDictionary:now];
    if (value != nil) {
        [arguments setObject:value forKey:key];
    } else {
        [arguments removeObjectForKey:key];
    }
    if (now != nil) [defaults removeVolatileDomainForName:NSArgumentDomain];
    [defaults setVolatileDomain:arguments forName:NSArgumentDomain];
}

TEST(Windows, ADoubleClickOnTheDragStripDoesWhatTheTitleBarSettingSays) {
    struct Case {
        NSString* setting;   // AppleActionOnDoubleClick, nil for none
        const char* window;  // "main", or "fixed", which cannot be resized
        const char* expected;
    };
    const Case cases[] = {
        {@"None", "main", "as it was"},
        {nil, "main", "zoomed"},
        {@"Maximize", "main", "zoomed"},
        {@"Minimize", "main", "minimised"},
        {nil, "fixed", "as it was"},
        {@"Maximize", "fixed", "as it was"},
        {@"Minimize", "fixed", "minimised"},
    };
    WindowOptions fixed = main_like();
    fixed.label = "fixed";
    fixed.title = "fixed";
    fixed.resizable = false;
    Log log;
    run_app(log, {main_like(), fixed}, [&](App&, Log& steps) {
        if (drag_strip_of(find_window("main")) == nil || drag_strip_of(find_window("fixed")) == nil) {
            return fail_step(steps, "no drag strip");
        }
        for (const Case& c : cases) {
            NSWindow* main = find_window(c.window);
            const std::string name =
                std::string(c.window) + ", " + (c.setting != nil ? [c.setting UTF8String] : "no setting");
            set_argument(@"AppleActionOnDoubleClick", c.setting);
            if (!make_key(main)) ADD_FAILURE() << name << ": the window never became key";
            // The window manager may still be placing the window: its frame
            // is taken once it has stayed put a moment.
            NSRect before = [main frame];
            for (int settled = 0; settled < 5;) {
                spin_until([] { return false; }, 0.1);
                settled = NSEqualRects([main frame], before) ? settled + 1 : 0;
                before = [main frame];
            }
            const NSRect bounds = [[main contentView] bounds];
            const NSPoint top = NSMakePoint(NSMidX(bounds), NSMaxY(bounds) - 4);
            // The first press of the double click drags, as on a title bar;
            // the second does the title bar's double-click action.
            EXPECT_EQ(click(main, top, 1).second, 1u) << name;
            EXPECT_EQ(click(main, top, 2).second, 0u) << name;
            std::string got = "as it was";
            spin_until(
                [&] {
                    if ([main isMiniaturized]) got = "minimised";
                    else if (!NSEqualRects([main frame], before)) got = "zoomed";
                    return got != "as it was";
                },
                2);
            EXPECT_EQ(got, c.expected) << name;
            // Back as it was for the next case.
            if ([main isMiniaturized]) [main deminiaturize:nil];
            [main setFrame:before display:YES];
            spin_until([&] { return ![main isMiniaturized] && NSEqualRects([main frame], before); }, 5);
        }
        set_argument(@"AppleActionOnDoubleClick", nil);
        close_all(steps);
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

TEST(Windows, TheDragStripRemovesOnlyTheObservationsItAdded) {
    Log log;
    run_app(log, {main_like()}, [](App&, Log& steps) {
        NSWindow* main = find_window("main");
        OrvaneTitleBarDragStrip* strip = drag_strip_of(main);
        if (strip == nil) return fail_step(steps, "no drag strip");
        // An observation of someone else's on the strip outlives the strip's
        // leaving its window and coming back.
        NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
        NSString* other = @"OrvaneTestNotification";
        [center addObserver:strip selector:@selector(enteringFullScreen:) name:other object:nil];
        NSView* content = [strip superview];
        [strip retain];
        [strip removeFromSuperview];
        [content addSubview:strip];
        [strip release];
        [center postNotificationName:other object:nil];
        EXPECT_TRUE([strip isHidden]);
        [center removeObserver:strip name:other object:nil];
        // And it follows full screen as before, once.
        [strip setHidden:NO];
        [main toggleFullScreen:nil];
        EXPECT_TRUE([strip isHidden]);
        [main toggleFullScreen:nil];
        EXPECT_FALSE([strip isHidden]);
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
