// The launcher's tests: a fresh fake bundle per test and what its runtime recorded.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "fake_bundle.hpp"
#include "fake_runtime.hpp"

namespace orvane::test_support {

inline constexpr std::string_view INCOMPLETE =
    "orvane: the Orvane app runtime is incomplete; reinstall the latest DMG\n";
inline constexpr std::string_view ASSETS_VARIABLE = "ORVANE_PGLITE_ASSETS";

// An unprivileged user id: unlike root, it is bound by permission bits.
inline constexpr uid_t UNPRIVILEGED_ID = 65534;

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = FakeBundle::create();
        ASSERT_TRUE(made) << made.error();
        bundle_.emplace(std::move(*made));
    }

    const FakeBundle& bundle() const { return *bundle_; }

    // The runtime's record; nothing when it did not run. A record that cannot
    // be read fails the test.
    std::optional<RuntimeRecord> record() const {
        auto recorded = read_record(bundle().record());
        EXPECT_TRUE(recorded) << recorded.error();
        return recorded ? *recorded : std::nullopt;
    }

    // The paths as the launcher hands them on: joined to its directory as
    // plain text, so the ".." steps stay in.
    std::string runtime_argument() const { return bundle().macos().string() + "/orvane-sidecar"; }
    std::string entry_argument() const { return bundle().macos().string() + "/../Resources/cli-runtime/dist/index.js"; }
    std::string assets_argument() const { return bundle().macos().string() + "/../Resources/pglite"; }

private:
    std::optional<FakeBundle> bundle_;
};

}  // namespace orvane::test_support
