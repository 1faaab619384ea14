// Building without a display: the error names the display that failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "driver.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

TEST(BuildWithoutDisplay, ReportsTheDisplayThatCannotBeOpened) {
    setenv("DISPLAY", ":4242", 1);
    setenv("WAYLAND_DISPLAY", "orvane-test-no-such-display", 1);
    Config config;
    config.product_name = "OrvaneShellTest";
    bool connected = false;
    Builder builder;
    builder.connected([&] { connected = true; });
    auto app = std::move(builder).build(config);
    ASSERT_FALSE(app.has_value());
    EXPECT_FALSE(connected);  // what waits for a display never begins
    EXPECT_TRUE(app.error().starts_with("cannot open display: ")) << app.error();
    EXPECT_NE(app.error().find(":4242"), std::string::npos) << app.error();
    if (const auto whole = test_support::no_display_error(":4242")) {
        EXPECT_EQ(app.error(), *whole);
    }
}

}  // namespace
}  // namespace orvane::shell
