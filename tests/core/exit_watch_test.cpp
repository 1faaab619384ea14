/*
 * Checks a watch on a process's end against real sleep children. A wait gives a result in two
 * layers: the outer one tells whether the wait itself worked, the inner one whether the process
 * has ended, which is false at the deadline or on a wake byte. Watching does not reap, so the
 * tests collect their children themselves with try_wait or wait_blocking.
 */
#include "sys/exit_watch.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "sys/pipe.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

pid_t start_sleep(const char* seconds) {
    const auto pid = sys::spawn({.program = "/bin/sleep", .arguments = {"sleep", seconds}});
    EXPECT_TRUE(pid);
    // A fatal assertion cannot be used in a function that returns a value, so a failed spawn is
    // recorded above and -1 stands for no process.
    return pid ? *pid : -1;
}

TEST(ExitWatch, WakesWhenTheProcessEnds) {
    const pid_t pid = start_sleep("0.1");
    const auto watch = sys::ExitWatch::open(pid);
    ASSERT_TRUE(watch) << watch.error();
    const auto started = Clock::now();
    const auto ended = watch->wait_until(Clock::now() + 5s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    // The wait could last 5 s; returning within 2 s shows that the child's end, after about 0.1 s,
    // woke it.
    EXPECT_LT(Clock::now() - started, 2s);
    // It only tells: the process is still there to be reaped.
    const auto status = sys::try_wait(pid);
    ASSERT_TRUE(status);
    ASSERT_TRUE(*status);
    EXPECT_TRUE(WIFEXITED(**status));
}

TEST(ExitWatch, ReturnsAtTheDeadlineWhileTheProcessRuns) {
    const pid_t pid = start_sleep("30");
    const auto watch = sys::ExitWatch::open(pid);
    ASSERT_TRUE(watch) << watch.error();
    const auto deadline = Clock::now() + 150ms;
    const auto ended = watch->wait_until(deadline);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(*ended);
    EXPECT_GE(Clock::now(), deadline);
    EXPECT_TRUE(test_support::process_exists(pid));
    // The kill has to come first: wait_blocking would otherwise sit out the rest of the 30 s
    // sleep.
    EXPECT_EQ(sys::kill_process(pid), 0);
    EXPECT_TRUE(sys::wait_blocking(pid));
}

// A byte in the wake pipe ends the wait early, told apart from the end; the
// byte stays for the caller, and the end is still told afterwards.
TEST(ExitWatch, AReadableWakeDescriptorEndsTheWaitWithoutAnEnd) {
    const pid_t pid = start_sleep("30");
    const auto watch = sys::ExitWatch::open(pid);
    ASSERT_TRUE(watch) << watch.error();
    auto pipe = sys::open_pipe();
    ASSERT_TRUE(pipe) << pipe.error();
    const int wake = pipe->read_end.get();

    // The pipe is empty and its write end still open, so it is not readable and this wait runs to
    // its deadline.
    const auto quiet = watch->wait_until(Clock::now() + 100ms, wake);
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(*quiet);

    ASSERT_EQ(sys::write_byte(pipe->write_end.get()), 0);
    const auto started = Clock::now();
    const auto woken = watch->wait_until(Clock::now() + 10s, wake);
    ASSERT_TRUE(woken);
    EXPECT_FALSE(*woken);
    EXPECT_LT(Clock::now() - started, 5s);
    char byte = 0;
    // Taking the byte out shows that the wait left it there, and empties the pipe so that the next
    // wait can only be ended by the process.
    EXPECT_EQ(::read(wake, &byte, 1), 1);

    EXPECT_EQ(sys::kill_process(pid), 0);
    const auto ended = watch->wait_until(Clock::now() + 10s, wake);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(sys::wait_blocking(pid));
}

TEST(ExitWatch, AProcessThatHasAlreadyEndedIsToldAtOnce) {
    const pid_t pid = start_sleep("0");
    // A zombie now: ended, not yet reaped.
    ASSERT_TRUE(test_support::eventually(
        [&] {
            siginfo_t info{};
            // WNOWAIT leaves the zombie in place for the watch. With WNOHANG the call also returns
            // 0 when nothing has ended yet, leaving si_pid at 0, hence the comparison with the
            // pid.
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == pid;
        },
        5s));
    const auto watch = sys::ExitWatch::open(pid);
    ASSERT_TRUE(watch) << watch.error();
    const auto ended = watch->wait_until(Clock::now() + 5s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(sys::wait_blocking(pid));
}

TEST(ExitWatch, NoProcessNoWatch) {
    const pid_t pid = start_sleep("0");
    ASSERT_TRUE(sys::wait_blocking(pid));  // reaped: the id names nothing now
    const auto watch = sys::ExitWatch::open(pid);
    ASSERT_FALSE(watch);
    EXPECT_EQ(watch.error(), ESRCH);
}

}  // namespace
}  // namespace orvane
