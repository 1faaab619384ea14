// Where a page may take its window, as the Cocoa backend's page delegate
// follows the shell's navigation policy through the stand-in web view, which
// asks the delegates as WebKit does; the reload from View > Reload and from
// a shell page's button; and the failed loads the App is told of.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_kit_stand_in.h"
#include "cocoa_support.hpp"
#include "shell/navigation_policy.hpp"
#include "web_view_stand_in.h"

namespace orvane::shell {
namespace {

using namespace test_support;

// The window's home, as the viewer's page would be.
const std::string HOME = "http://127.0.0.1:17872/";

// What the App's hooks were told, and the reload hook's answer.
struct Hooks {
    std::vector<std::string> reloads;   // labels
    std::vector<std::string> failures;  // "label url"
    std::vector<std::string> loads;     // "label started|settled url", the main frame's
    bool handle_reloads = false;
};

// Runs an app with the window "main" on HOME, with the reload and
// failed-load hooks recording into `hooks`, and `drive` with its web view
// once the view shows HOME; then closes the window.
void with_viewer_page(Hooks& hooks, const std::function<void(App&, WKWebView*)>& drive) {
    Log log;
    Builder builder;
    builder.setup([&](App& app) {
        if (auto made = app.create_window(window_options("main", ExternalUrl{HOME})); !made)
            log.push_back(made.error());
    });
    builder.reload([&](App&, std::string_view label) {
        hooks.reloads.emplace_back(label);
        return hooks.handle_reloads;
    });
    builder.load_failed([&](App&, std::string_view label, std::string_view url) {
        hooks.failures.push_back(std::string(label) + " " + std::string(url));
    });
    builder.main_load([&](App&, std::string_view label, std::string_view url, LoadStage stage) {
        hooks.loads.push_back(std::string(label) + (stage == LoadStage::Started ? " started " : " settled ") +
                              std::string(url));
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    const Watchdog watchdog;
    app->run([&](App& running, RunEvent event) {
        log.push_back(event_name(event));
        if (event != RunEvent::Ready) return;
        WKWebView* view = web_view_of(find_window("main"));
        if (view == nil) return fail_step(log, "no web view");
        [view standInFinishNavigation];
        drive(running, view);
        close_all_windows();
    });
    EXPECT_EQ(log, (Log{"ready", "exit requested", "exit"}));
}

// The URLs handed to the user's default programs since `before` of them.
std::vector<std::string> opened_since(std::size_t before) {
    const std::vector<std::string> all = strings([NSWorkspace standInOpenedURLs]);
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
}

TEST(Navigation, FollowsTheShellsPolicy) {
    @autoreleasepool {
        enum class Ask { Navigate, WindowOpen };
        struct Case {
            const char* name;
            std::string url;
            StandInFrame frame;
            WKNavigationType type;  // a link clicked, a form sent: the user's; other: a script's
            const char* ended;      // as the stand-in tells it
            const char* opened;     // handed to the default program, or nullptr
            Ask ask = Ask::Navigate;
        };
        constexpr auto LINK = WKNavigationTypeLinkActivated;
        constexpr auto FORM = WKNavigationTypeFormSubmitted;
        constexpr auto SCRIPT = WKNavigationTypeOther;
        constexpr auto MAIN = StandInMainFrame;
        constexpr auto NEW = StandInNewWindow;
        const Case cases[] = {
            {"a link in the viewer's origin", HOME + "next", MAIN, LINK, "loaded", nullptr},
            {"a script in the viewer's origin", HOME + "next", MAIN, SCRIPT, "loaded", nullptr},
            // Another loopback name is another site; the app's pages open
            // only when the app opens them; a blank page never.
            {"a link to localhost on the viewer's port", "http://localhost:17872/x", MAIN, LINK, "cancelled",
             "http://localhost:17872/x"},
            {"a script to localhost on the viewer's port", "http://localhost:17872/x", MAIN, SCRIPT, "cancelled",
             nullptr},
            {"a script to [::1] on the viewer's port", "http://[::1]:17872/x", MAIN, SCRIPT, "cancelled", nullptr},
            {"a link to the shell's page", "orvane://localhost/index.html", MAIN, LINK, "cancelled", nullptr},
            {"a script to the shell's page with a detail", "orvane://localhost/viewer-stopped.html?detail=x", MAIN,
             SCRIPT, "cancelled", nullptr},
            {"a script to a blank page", "about:blank", MAIN, SCRIPT, "cancelled", nullptr},
            {"back to a blank page", "about:blank", MAIN, WKNavigationTypeBackForward, "cancelled", nullptr},
            {"a link to another origin", "https://example.com/a", MAIN, LINK, "cancelled", "https://example.com/a"},
            {"a form sent to another origin", "https://example.com/f", MAIN, FORM, "cancelled",
             "https://example.com/f"},
            {"a mailto link", "mailto:someone@example.com", MAIN, LINK, "cancelled", "mailto:someone@example.com"},
            {"a link to another port", "http://127.0.0.1:1/", MAIN, LINK, "cancelled", "http://127.0.0.1:1/"},
            {"a script to another origin", "https://example.com/", MAIN, SCRIPT, "cancelled", nullptr},
            {"a file link", "file:///etc/hosts", MAIN, LINK, "cancelled", nullptr},
            {"a data link", "data:text/html,x", MAIN, LINK, "cancelled", nullptr},
            {"an application's scheme", "zoommtg://join", MAIN, LINK, "cancelled", nullptr},
            {"the reload button's address on the viewer's page", std::string(RELOAD_ACTION_URL), MAIN, LINK,
             "cancelled", nullptr},
            {"back to another origin", "https://example.com/old", MAIN, WKNavigationTypeBackForward, "loaded", nullptr},
            {"a frame of the page to another origin", "https://example.com/frame", StandInSubframe, SCRIPT,
             "loaded in its frame", nullptr},
            {"target=_blank clicked", "https://example.com/n", NEW, LINK, "cancelled", "https://example.com/n"},
            {"target=_blank clicked, the viewer's origin", HOME + "n", NEW, LINK, "cancelled",
             "http://127.0.0.1:17872/n"},
            {"target=_blank by a script", "https://example.com/n", NEW, SCRIPT, "cancelled", nullptr},
            {"target=_blank to a file", "file:///tmp/x", NEW, LINK, "cancelled", nullptr},
            // window.open: LINK is inside a click's handler, SCRIPT without a
            // gesture, which WebKit itself keeps from the delegate.
            {"window.open by a script", "https://example.com/w", NEW, SCRIPT, "blocked", nullptr, Ask::WindowOpen},
            {"window.open in a click's handler", "https://example.com/w", NEW, LINK, "no new window",
             "https://example.com/w", Ask::WindowOpen},
            {"window.open of the viewer's origin in a click's handler", HOME + "w", NEW, LINK, "no new window",
             "http://127.0.0.1:17872/w", Ask::WindowOpen},
            {"window.open of a file in a click's handler", "file:///tmp/x", NEW, LINK, "no new window", nullptr,
             Ask::WindowOpen},
        };
        Hooks hooks;
        with_viewer_page(hooks, [&](App&, WKWebView* view) {
            for (const Case& c : cases) {
                const std::size_t before = [[NSWorkspace standInOpenedURLs] count];
                NSString* url = @(c.url.c_str());
                const bool gesture = c.type == LINK;
                if (c.ask == Ask::WindowOpen && gesture) click_in_page([view window]);
                NSString* ended = c.ask == Ask::WindowOpen ? [view standInOpenWindow:url gesture:gesture]
                                                           : [view standInNavigate:url frame:c.frame type:c.type];
                EXPECT_EQ(std::string([ended UTF8String]), c.ended) << c.name;
                EXPECT_EQ(opened_since(before),
                          c.opened != nullptr ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
                    << c.name;
                // Back on the viewer's page for the next case.
                if (std::string_view(c.ended) == "loaded")
                    [view standInNavigate:@(HOME.c_str()) frame:MAIN type:SCRIPT];
                EXPECT_EQ(std::string([[[view URL] absoluteString] UTF8String]), HOME) << c.name;
            }
            // The viewer's page never reaches the shell's reload.
            spin_until([] { return false; }, 0.2);
            EXPECT_EQ([view standInReloads], 0u);
        });
        EXPECT_EQ(hooks.reloads, std::vector<std::string>{});
    }
}

TEST(Navigation, OneClickOpensOneWindowOutsideHoweverOftenItsHandlerAsks) {
    @autoreleasepool {
        Hooks hooks;
        with_viewer_page(hooks, [&](App&, WKWebView* view) {
            const std::size_t before = [[NSWorkspace standInOpenedURLs] count];
            for (int click = 0; click < 2; ++click) {
                click_in_page([view window]);
                for (int call = 0; call < 20; ++call) {
                    NSString* url = [NSString stringWithFormat:@"https://example.com/%d-%d", click, call];
                    EXPECT_EQ(std::string([[view standInOpenWindow:url gesture:YES] UTF8String]), "no new window");
                }
            }
            EXPECT_EQ(opened_since(before),
                      (std::vector<std::string>{"https://example.com/0-0", "https://example.com/1-0"}));
        });
    }
}

TEST(Navigation, NoWebViewLetsWindowsOpenWithoutAGesture) {
    @autoreleasepool {
        auto app = Builder().build(fixture_config());
        ASSERT_TRUE(app) << app.error();
        // The warmed-up view the first window takes over, and one made for a
        // window.
        app->warm_up();
        for (const char* label : {"first", "second"}) ASSERT_TRUE(app->create_window(window_options(label)));
        for (const char* label : {"first", "second"}) {
            WKWebView* view = web_view_of(find_window(label));
            ASSERT_NE(view, nil) << label;
            EXPECT_FALSE([[[view configuration] preferences] javaScriptCanOpenWindowsAutomatically]) << label;
            EXPECT_EQ(std::string([[view standInOpenWindow:@"https://example.com/" gesture:NO] UTF8String]), "blocked")
                << label;
        }
    }
}

TEST(Navigation, ViewReloadAndAShellPagesButtonReloadTheWindowThroughTheHook) {
    @autoreleasepool {
        Hooks hooks;
        with_viewer_page(hooks, [&](App& app, WKWebView* view) {
            NSWindow* window = find_window("main");
            if (!make_key(window)) ADD_FAILURE() << "the window never became key";
            // View > Reload by its key: the hook, then, as it leaves it to the
            // shell, the engine's reload of the viewer's page.
            EXPECT_TRUE([[NSApp mainMenu] performKeyEquivalent:key_event(@"r", NSEventModifierFlagCommand, window)]);
            EXPECT_EQ(hooks.reloads, std::vector<std::string>{"main"});
            EXPECT_EQ([view standInReloads], 1u);
            // The page-stopped page's button: the same, from the run loop; its
            // reload loads the window's home. The page is the shell's to open.
            const std::string stopped = std::string(APP_ORIGIN).append(PAGE_STOPPED_PAGE);
            EXPECT_TRUE(app.load_window("main", AppPath{std::string(PAGE_STOPPED_PAGE)}));
            EXPECT_EQ(std::string([[view standInNavigate:@(stopped.c_str())
                                                   frame:StandInMainFrame
                                                    type:WKNavigationTypeOther] UTF8String]),
                      "loaded");
            const std::size_t loads = [[view standInLoads] count];
            EXPECT_EQ(std::string([[view standInNavigate:@(std::string(RELOAD_ACTION_URL).c_str())
                                                   frame:StandInMainFrame
                                                    type:WKNavigationTypeLinkActivated] UTF8String]),
                      "cancelled");
            EXPECT_TRUE(spin_until([&] { return hooks.reloads.size() == 2; }, 10));
            EXPECT_EQ(hooks.reloads, (std::vector<std::string>{"main", "main"}));
            EXPECT_EQ([view standInReloads], 1u);
            EXPECT_EQ(strings([view standInLoads]).size(), loads + 1);
            EXPECT_EQ(strings([view standInLoads]).back(), HOME);
            // A hook that deals with the reload itself: nothing more.
            hooks.handle_reloads = true;
            EXPECT_TRUE([[NSApp mainMenu] performKeyEquivalent:key_event(@"r", NSEventModifierFlagCommand, window)]);
            EXPECT_EQ(hooks.reloads.size(), 3u);
            EXPECT_EQ([view standInReloads], 1u);
            EXPECT_EQ(strings([view standInLoads]).size(), loads + 1);
        });
    }
}

TEST(Navigation, AFailedLoadIsToldAndACancelledOneIsNot) {
    @autoreleasepool {
        struct Case {
            const char* name;
            NSString* domain;
            NSInteger code;
            BOOL provisional;
            bool told;
        };
        const Case cases[] = {
            {"no answer before it committed", NSURLErrorDomain, NSURLErrorCannotConnectToHost, YES, true},
            {"the connection lost after", NSURLErrorDomain, NSURLErrorNetworkConnectionLost, NO, true},
            {"a timeout", NSURLErrorDomain, NSURLErrorTimedOut, YES, true},
            {"cancelled", NSURLErrorDomain, NSURLErrorCancelled, YES, false},
            {"stopped by the policy or turned into a download", @"WebKitErrorDomain", 102, YES, false},
        };
        Hooks hooks;
        with_viewer_page(hooks, [&](App&, WKWebView* view) {
            for (const Case& c : cases) {
                const std::size_t before = hooks.failures.size();
                const std::string url = HOME + "page?" + c.name;
                NSString* address = [@(url.c_str())
                    stringByAddingPercentEncodingWithAllowedCharacters:[NSCharacterSet URLQueryAllowedCharacterSet]];
                [view standInFailNavigation:address
                                provisional:c.provisional
                                      error:[NSError errorWithDomain:c.domain code:c.code userInfo:nil]];
                const std::vector<std::string> told(hooks.failures.begin() + static_cast<std::ptrdiff_t>(before),
                                                    hooks.failures.end());
                EXPECT_EQ(told, c.told ? std::vector<std::string>{"main " + std::string([address UTF8String])}
                                       : std::vector<std::string>{})
                    << c.name;
            }
        });
    }
}

// The main frame's loads as they start and settle: committed, or failed
// before they committed.
TEST(Navigation, TellsOfTheMainFramesLoadsStartingAndSettling) {
    @autoreleasepool {
        Hooks hooks;
        with_viewer_page(hooks, [&](App&, WKWebView* view) {
            hooks.loads.clear();
            const std::string next = HOME + "next";
            [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:@(next.c_str())]]];
            [view standInFinishNavigation];
            // The stand-in's URL is the committed page's until the next commits.
            EXPECT_EQ(hooks.loads, (std::vector<std::string>{"main started " + HOME, "main settled " + next}));

            hooks.loads.clear();
            [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:@(HOME.c_str())]]];
            [view standInFailNavigation:@(HOME.c_str())
                            provisional:YES
                                  error:[NSError errorWithDomain:NSURLErrorDomain
                                                            code:NSURLErrorCannotConnectToHost
                                                        userInfo:nil]];
            EXPECT_EQ(hooks.loads, (std::vector<std::string>{"main started " + next, "main settled " + next}));
        });
    }
}

}  // namespace
}  // namespace orvane::shell
