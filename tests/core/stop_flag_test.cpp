// The stop request itself: what a waiting thread sees of it.
#include "viewer/stop_flag.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "joining_thread.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bytes waiting on the wake descriptor now, read off.
int wake_bytes(const StopFlag& flag) {
    int count = 0;
    char byte = 0;
    while (::read(flag.wake_descriptor(), &byte, 1) == 1) ++count;
    return count;
}

TEST(StopFlag, UnrequestedAPauseRunsItsCourseAndNothingIsReadable) {
    const StopFlag flag;
    EXPECT_FALSE(flag.requested());
    const auto started = Clock::now();
    EXPECT_TRUE(flag.pause_for(60ms));
    EXPECT_GE(Clock::now() - started, 60ms);
    ASSERT_GE(flag.wake_descriptor(), 0);
    pollfd waiting{flag.wake_descriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);
}

// However many requests, one byte wakes the system waits (so the pipe never
// fills), and it stays there for every later wait; every pause from then on
// ends at once.
TEST(StopFlag, ARequestWakesEveryWaitOnceAndForAll) {
    StopFlag flag;
    flag.request();
    flag.request();
    flag.request();
    EXPECT_TRUE(flag.requested());
    pollfd waiting{flag.wake_descriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 1);
    EXPECT_EQ(::poll(&waiting, 1, 0), 1);  // polling takes nothing away
    const auto started = Clock::now();
    EXPECT_FALSE(flag.pause_for(10s));
    EXPECT_FALSE(flag.pause_for(10s));
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_EQ(wake_bytes(flag), 1);
}

// A request from another thread ends a pause already under way.
TEST(StopFlag, ARequestFromAnotherThreadEndsAPauseUnderWay) {
    StopFlag flag;
    const test_support::JoiningThread requester([&] {
        std::this_thread::sleep_for(100ms);
        flag.request();
    });
    const auto started = Clock::now();
    EXPECT_FALSE(flag.pause_for(20s));
    EXPECT_LT(Clock::now() - started, 10s);
}

TEST(StopFlag, NeverIsNeverRequested) {
    EXPECT_FALSE(StopFlag::never().requested());
    EXPECT_EQ(StopFlag::never().wake_descriptor(), -1);
    EXPECT_TRUE(StopFlag::never().pause_for(1ms));
}

}  // namespace
}  // namespace orvane
