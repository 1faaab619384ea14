// Windows as WindowOptions describe them: style, sizes, position, title bar.
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.hpp"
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
    for (const char* title : {"main", "error", "hidden"}) {
        if (NSWindow* window = find_window(title)) [window close];
    }
    log.push_back("closed");
}

NSSize inner_size(NSWindow* window) { return [window contentRectForFrameRect:[window frame]].size; }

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

TEST(Windows, AreShownOnlyWhenVisibleAndLabelsAreUnique) {
    Log log;
    WindowOptions hidden = window_options("hidden");
    hidden.visible = false;
    run_app(log, {hidden, window_options("hidden"), window_options("main")}, [](App&, Log& steps) {
        bool found_hidden = false;
        for (NSWindow* window in [NSApp windows]) {
            if ([[window title] isEqualToString:@"hidden"]) {
                found_hidden = true;
                EXPECT_FALSE([window isVisible]);
                [window close];
            }
        }
        EXPECT_TRUE(found_hidden);
        EXPECT_NE(find_window("main"), nil);
        close_all(steps);
    });
    EXPECT_EQ(log, (Log{"setup", "a window with the label \"hidden\" already exists", "ready", "closed",
                        "exit requested", "exit"}));
}

}  // namespace
}  // namespace orvane::shell
