// The app activates itself once AppKit has finished launching it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "app_kit_stand_in.h"
#include "cocoa_support.hpp"
#include "shell/cocoa/foundation_14.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

// Walks the path of macOS 12 and 13 while it lives: the backend calls no
// macOS 14 interface, and the stand-ins answer as those systems do.
struct BeforeMacOS14 {
    BeforeMacOS14() {
        cocoa::use_macos_14_interfaces = false;
        [NSApplication standInRunAsMacOS14:NO];
    }
    ~BeforeMacOS14() {
        cocoa::use_macos_14_interfaces = true;
        [NSApplication standInRunAsMacOS14:YES];
    }
    BeforeMacOS14(const BeforeMacOS14&) = delete;
    BeforeMacOS14& operator=(const BeforeMacOS14&) = delete;
};

TEST(RunEvents, BeforeMacOS14TheAppActivatesItselfTheOlderWay) {
    const BeforeMacOS14 older;
    Log log;
    run_app(log, {window_options("main")}, [](App&, Log& steps) {
        // (GNUstep makes such calls of its own as well.)
        steps.push_back("activate " + std::to_string([NSApp standInActivations]) + ", forced " +
                        ([NSApp standInForcedActivations] > 0 ? "yes" : "no"));
        close_window("main");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "activate 0, forced yes", "exit requested", "exit"}));
}

// From the macOS 14 SDK on, URLWithString: percent-encodes what a URL may
// not hold; the parser still refuses it, on every system.
TEST(ParseUrl, RefusesCharactersAURLMayNotHoldOnEverySystem) {
    @autoreleasepool {
        for (const bool newer : {true, false}) {
            std::optional<BeforeMacOS14> older;
            if (!newer) older.emplace();
            const char* system = newer ? "macOS 14" : "macOS 12";
            EXPECT_EQ(parse_url("http://127.0.0.1:17872/a%20b"), "http://127.0.0.1:17872/a%20b") << system;
            for (const char* bad : {"http://127.0.0.1:17872/a b", "http://exa mple.com/", "http://127.0.0.1/<x>"}) {
                EXPECT_FALSE(parse_url(bad)) << system << ": " << bad << " gave " << parse_url(bad).value_or("");
            }
        }
        // The stand-in does encode them, as the system does.
        EXPECT_NE([NSURL URLWithString:@"http://127.0.0.1:17872/a b"], nil);
    }
}

TEST(RunEvents, TheAppActivatesItselfWhenItHasFinishedLaunching) {
    Log log;
    Builder builder;
    builder.setup([&](App& app) {
        log.push_back("activations at setup " + std::to_string([NSApp standInActivations]));
        if (app.create_window(window_options("main"))) close_window("main");
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    log.push_back("activations when built " + std::to_string([NSApp standInActivations]));
    app->run([&](App&, RunEvent event) { log.push_back(event_name(event)); });
    EXPECT_EQ(log, (Log{"activations when built 0", "activations at setup 1", "ready", "exit requested", "exit"}));
}

}  // namespace
}  // namespace orvane::shell
