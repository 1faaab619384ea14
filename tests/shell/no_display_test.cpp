// Building without a display: the error names the display that failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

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
    EXPECT_EQ(app.error(), "cannot open display: :4242");
    EXPECT_FALSE(connected);  // what waits for a display never begins
}

}  // namespace
}  // namespace orvane::shell
