// When a page whose web-content process ended is reloaded: at once, but not
// in a loop when it dies again soon after.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/crash_reload.hpp"

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;

TEST(CrashReload, ReloadsOnceAndNotAgainWhenThePageDiesSoonAfter) {
    struct Case {
        std::string name;
        std::vector<CrashReload::Clock::duration> crashes;  // since the first one
        std::vector<bool> reloads;
    };
    const Case cases[] = {
        {"one crash", {0s}, {true}},
        {"dies again at once", {0s, 10ms}, {true, false}},
        // The settle time: 10 s.
        {"dies again just within the settle time", {0s, 10s - 1ms}, {true, false}},
        {"dies again after the settle time", {0s, 10s}, {true, true}},
        {"crashes far apart", {0s, 1min, 2min}, {true, true, true}},
        // The time counts from the last reload, not from the crash it refused.
        {"refused, then later", {0s, 1s, 11s}, {true, false, true}},
        {"refused twice", {0s, 1s, 2s}, {true, false, false}},
    };
    const auto start = CrashReload::Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrashReload rule;
        std::vector<bool> reloads;
        for (const auto crash : c.crashes) reloads.push_back(rule.should_reload(start + crash));
        EXPECT_EQ(reloads, c.reloads);
    }
}

}  // namespace
}  // namespace orvane::shell
