// Building without a display: the error says the display cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

TEST(BuildWithoutDisplay, ReportsThatTheDisplayCannotBeOpened) {
    setenv("DISPLAY", ":4242", 1);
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
}

}  // namespace
}  // namespace orvane::shell
