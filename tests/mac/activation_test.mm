// The app activates itself once AppKit has finished launching it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app_kit_stand_in.h"
#include "cocoa_support.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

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
