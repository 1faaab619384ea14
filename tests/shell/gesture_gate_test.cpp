// One gesture, one window outside.
#include <gtest/gtest.h>

#include "shell/gesture_gate.hpp"

namespace orvane::shell {
namespace {

TEST(GestureGate, LetsOneWindowThroughForEachGestureAndNoneBeforeTheFirst) {
    GestureGate gate;
    EXPECT_FALSE(gate.take());
    gate.input();
    EXPECT_TRUE(gate.take());
    EXPECT_FALSE(gate.take());
    // Two presses before the page asks are still one chance, not two.
    gate.input();
    gate.input();
    EXPECT_TRUE(gate.take());
    EXPECT_FALSE(gate.take());
}

}  // namespace
}  // namespace orvane::shell
