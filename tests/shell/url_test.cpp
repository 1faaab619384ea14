/*
 * Checks that parse_url lowercases the scheme, adds the trailing slash, and reports an error for
 * text that is no URL.
 */
#include "shell/shell.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(ParseUrl, GivesTheNormalFormOrTheParsersDescription) {
    EXPECT_EQ(parse_url("http://127.0.0.1:17872"), "http://127.0.0.1:17872/");
    EXPECT_EQ(parse_url("http://127.0.0.1:1/"), "http://127.0.0.1:1/");
    EXPECT_EQ(parse_url("HTTP://127.0.0.1:65535"), "http://127.0.0.1:65535/");

    // One past 65535, the largest 16-bit port number.
    const auto out_of_range = parse_url("http://127.0.0.1:65536");
    ASSERT_FALSE(out_of_range);
    EXPECT_FALSE(out_of_range.error().empty());
    EXPECT_FALSE(parse_url("not a url"));
}

}  // namespace
}  // namespace orvane::shell
