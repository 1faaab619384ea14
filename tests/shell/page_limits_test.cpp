// What a page may take: the downloads it starts by itself, and the memory of
// its web process.
#include <gtest/gtest.h>

#include <cstdint>

#include "shell/download_allowance.hpp"
#include "shell/memory_limit.hpp"

namespace orvane::shell {
namespace {

TEST(DownloadAllowance, OneDownloadByItselfPerPageLoadAndEveryOneTheUserAsksFor) {
    DownloadAllowance allowance;
    EXPECT_TRUE(allowance.allow("http://h/1"));
    EXPECT_FALSE(allowance.allow("http://h/2"));
    EXPECT_FALSE(allowance.allow("http://h/1"));
    // The user's click, however many the page started before.
    allowance.gesture_to("data:text/plain,x");
    EXPECT_FALSE(allowance.allow("http://h/3"));  // not what the user asked for
    EXPECT_TRUE(allowance.allow("data:text/plain,x"));
    EXPECT_FALSE(allowance.allow("data:text/plain,x"));  // once
    // A new page: one more by itself; a gesture of the page before counts no more.
    allowance.gesture_to("http://h/4");
    allowance.page_loaded();
    EXPECT_TRUE(allowance.allow("http://h/4"));
    EXPECT_FALSE(allowance.allow("http://h/5"));
}

TEST(WebProcessMemoryLimit, IsHalfTheMachineAndAtMostFourGiB) {
    constexpr std::uint64_t GiB = 1024ULL * 1024 * 1024;
    const struct {
        std::uint64_t machine;
        std::uint64_t limit_mib;
    } cases[] = {
        {2 * GiB, 1024},  {6 * GiB, 3072}, {8 * GiB, 4096}, {23 * GiB, 4096}, {512 * GiB, 4096}, {0, 4096},  // unknown
        {1024 * 1024, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(web_process_memory_limit_mib(c.machine), c.limit_mib) << c.machine;
}

}  // namespace
}  // namespace orvane::shell
