#include "sys/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace orvane {
namespace {

TEST(RandomBytes, FillsMoreThanOneDrawOfTheSystemGenerator) {
    // More than the 256 bytes the system hands out a call, and not a multiple of it.
    std::array<std::byte, 1000> first{}, second{};
    ASSERT_EQ(sys::random_bytes(first), 0);
    ASSERT_EQ(sys::random_bytes(second), 0);
    EXPECT_NE(first, second);
    // The tail is filled too: 232 zero bytes in a row is practically impossible.
    const auto tail = std::span(first).last(232);
    EXPECT_FALSE(std::ranges::all_of(tail, [](std::byte b) { return b == std::byte{0}; }));
    std::array<std::byte, 0> none{};
    EXPECT_EQ(sys::random_bytes(none), 0);
}

}  // namespace
}  // namespace orvane
