#include "viewer/start_lock.hpp"

#include <gtest/gtest.h>

#include <cerrno>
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

TEST(StartLock, PathNamesTheUserAndThePort) {
    test_support::ScratchDir scratch;
    {
        const StartInputs inputs{.preferred_port = 17872, .runtime_dir = scratch.path().string() + "/", .user_id = 4242};
        EXPECT_EQ(start_lock_path(inputs), scratch.path().string() + "/orvane-desktop-4242-17872.lock");
    }
    const StartInputs inputs{.preferred_port = 20000, .user_id = 501};
    EXPECT_EQ(start_lock_path(inputs), "/tmp/orvane-desktop-501-20000.lock");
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

}  // namespace
}  // namespace orvane
