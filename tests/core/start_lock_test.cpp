#include "viewer/start_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "sys/file_lock.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(FileLock, OneHolderAtATimeUntilItGoes) {
    test_support::ScratchDir scratch;
    const std::string path = scratch / "lock";
    auto opened = sys::FileLock::open(path);
    auto second = sys::FileLock::open(path);
    ASSERT_TRUE(opened && second);
    auto first = std::make_optional(*std::move(opened));
    EXPECT_EQ(first->try_lock(), true);
    EXPECT_EQ(second->try_lock(), false);
    first.reset();  // closing the file releases the lock
    EXPECT_EQ(second->try_lock(), true);
    EXPECT_EQ((std::filesystem::status(path).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(FileLock, NeverThroughASymbolicLink) {
    test_support::ScratchDir scratch;
    std::filesystem::create_symlink(scratch / "elsewhere", scratch / "lock");
    const auto lock = sys::FileLock::open(scratch / "lock");
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), ELOOP);
    EXPECT_FALSE(std::filesystem::exists(scratch / "elsewhere"));
}

TEST(StartLock, PathNamesTheUserAndThePortInTheFirstAbsoluteDirectory) {
    // XDG_RUNTIME_DIR, else TMPDIR, else /tmp; a relative one is passed over.
    const test_support::ScratchDir runtime_dir;
    const test_support::ScratchDir temporary_dir;
    const std::string runtime = runtime_dir.path().string();
    const std::string temporary = temporary_dir.path().string();
    const struct {
        std::optional<std::string> runtime, temporary;
        std::string directory;
    } cases[] = {
        {runtime + "/", temporary, runtime},
        {runtime, std::nullopt, runtime},
        {std::nullopt, temporary + "//", temporary},
        {"run/user", temporary, temporary},
        {"", temporary, temporary},
        {"run/user", "tmp", "/tmp"},
        {std::nullopt, std::nullopt, "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("XDG_RUNTIME_DIR=" + c.runtime.value_or("(unset)") + " TMPDIR=" + c.temporary.value_or("(unset)"));
        const StartInputs inputs{
            .preferred_port = 17872, .runtime_dir = c.runtime, .temporary_dir = c.temporary, .user_id = 4242};
        EXPECT_EQ(start_lock_path(inputs), c.directory + "/orvane-desktop-4242-17872.lock");
        const StartInputs other{
            .preferred_port = 20000, .runtime_dir = c.runtime, .temporary_dir = c.temporary, .user_id = 501};
        EXPECT_EQ(start_lock_path(other), c.directory + "/orvane-desktop-501-20000.lock");
    }
}

TEST(StartLock, ALockFileOfAnotherUserIsLeftAloneAndTheStartGoesOnWithoutIt) {
    // Someone else made the file first in a shared directory: the start does
    // not wait for a lock it can never have, and leaves the file as it is.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    test_support::ScratchDir scratch;
    const StartInputs inputs{.preferred_port = 17998, .runtime_dir = scratch.path().string(), .user_id = 0};
    const std::string path = start_lock_path(inputs);
    test_support::write_file(path, "theirs");
    constexpr uid_t other = 65534;
    ASSERT_EQ(::chown(path.c_str(), other, other), 0) << std::strerror(errno);

    // Stops the wait after a while, should it take the file for a held lock.
    StopFlag stop;
    StopFlag returned;
    const test_support::JoiningThread quit([&] {
        if (returned.pause_for(10s)) stop.request();
    });
    const auto lock = take_start_lock(inputs, stop);
    returned.request();
    EXPECT_FALSE(lock);
    EXPECT_FALSE(stop.requested()) << "it waited for the lock";
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, other);
    EXPECT_EQ(test_support::read_file(path), "theirs");
}

TEST(StartLock, WaitsForTheHolderAndGivesUpOnAStopRequest) {
    test_support::ScratchDir scratch;
    const StartInputs inputs{.preferred_port = 17999, .runtime_dir = scratch.path().string()};
    auto first = take_start_lock(inputs, StopFlag::never());
    ASSERT_TRUE(first);

    // Released after a while: the second start then goes on.
    test_support::JoiningThread release([&] {
        std::this_thread::sleep_for(300ms);
        first.reset();
    });
    const auto started = Clock::now();
    auto second = take_start_lock(inputs, StopFlag::never());
    EXPECT_TRUE(second);
    EXPECT_GE(Clock::now() - started, 250ms);
    release.join();

    // Held for good: only the stop request ends the wait.
    StopFlag stop;
    const test_support::JoiningThread quit([&] {
        std::this_thread::sleep_for(200ms);
        stop.request();
    });
    EXPECT_FALSE(take_start_lock(inputs, stop));
}

// A holder that never lets go (a copy suspended with Ctrl+Z, or hung) holds
// the next start up only until the bound: then the start goes on without the
// lock, with no stop request, and the holder keeps its lock.
TEST(StartLock, AHolderThatNeverLetsGoHoldsTheStartOnlyUpToTheBound) {
    test_support::ScratchDir scratch;
    const StartInputs inputs{.preferred_port = 17999, .runtime_dir = scratch.path().string()};
    auto holder = take_start_lock(inputs, StopFlag::never());
    ASSERT_TRUE(holder);

    StopFlag stop;
    StopFlag returned;
    const test_support::JoiningThread quit([&] {
        if (returned.pause_for(20s)) stop.request();  // only should the bound not hold
    });
    const auto started = Clock::now();
    const auto second = take_start_lock(inputs, stop, 300ms);
    const auto took = Clock::now() - started;
    returned.request();
    EXPECT_FALSE(second);
    EXPECT_FALSE(stop.requested()) << "only the stop request ended the wait";
    EXPECT_GE(took, 300ms);
    auto third = sys::FileLock::open(start_lock_path(inputs));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->try_lock(), false);
}

// The bound covers the longest start a holder can make, 57.44 s: every
// candidate port probed in full (12 x 1.87 s), the whole readiness wait
// (30 s), then the stop of a start asked to end (5 s, more than a last probe
// and pause); and keeps a few seconds more for the launch itself.
TEST(StartLock, TheBoundOutlastsTheLongestStartWithSecondsToSpare) {
    EXPECT_GE(START_LOCK_WAIT_LIMIT, 57440ms + 3s);
    EXPECT_LE(START_LOCK_WAIT_LIMIT, 57440ms + 10s);
}

}  // namespace
}  // namespace orvane
