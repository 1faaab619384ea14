// scripts/install-deps against a stand-in apt-get: it waits while another
// package manager holds the lock, for a bounded time, and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "scratch_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// An apt-get that finds the lock held for its first FAKE_APT_LOCKED calls,
// then does what it is told, or fails for a package it cannot find; every
// call is written down. dpkg-query finds nothing installed and id says root,
// so the script goes to apt-get whoever runs the test.
class InstallDeps : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::write_file(bin_ / "apt-get", R"sh(#!/bin/sh
echo "$*" >> "$FAKE_APT_CALLS"
n=$(wc -l < "$FAKE_APT_CALLS")
if [ "$n" -le "$FAKE_APT_LOCKED" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
if [ "$1" = install ] && [ -n "$FAKE_APT_MISSING" ]; then
  echo "E: Unable to locate package $FAKE_APT_MISSING" >&2
  exit 100
fi
echo "apt-get did $1"
)sh",
                                 true);
        test_support::write_file(bin_ / "dpkg-query", "#!/bin/sh\nexit 1\n", true);
        test_support::write_file(bin_ / "id", "#!/bin/sh\necho 0\n", true);
    }

    test_support::Outcome install(int locked_calls, int bound, const std::string& missing = "") {
        const auto run = test_support::run_process(
            {.program = ORVANE_SOURCE_DIR "/scripts/install-deps",
             .argv = {"install-deps", "fuzz"},
             .env = {"PATH=" + bin_.string() + ":/usr/bin:/bin", "FAKE_APT_CALLS=" + calls_.string(),
                     "FAKE_APT_LOCKED=" + std::to_string(locked_calls), "FAKE_APT_MISSING=" + missing,
                     "ORVANE_APT_LOCK_WAIT=" + std::to_string(bound)}});
        EXPECT_TRUE(run.has_value()) << run.error();
        return run.value_or(test_support::Outcome{});
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> verbs;
        const std::string text = test_support::read_file(calls_).value_or("");
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            verbs.push_back(text.substr(at, text.find(' ', at) - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return verbs;
    }

    test_support::ScratchDir scratch_;
    const fs::path bin_ = scratch_ / "bin";
    const fs::path calls_ = scratch_ / "calls";
};

TEST_F(InstallDeps, WaitsForAHeldLockSayingSoThenInstalls) {
    const auto run = install(2, 60);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(calls(), (std::vector<std::string>{"update", "update", "update", "install"}));
    EXPECT_NE(run.err.find("install-deps: another package manager holds its lock; waiting for it (at most 60 s)\n"),
              std::string::npos)
        << run.err;
    // Said once, and apt-get's own lock errors held back while it waits.
    EXPECT_EQ(run.err.find("waiting for it"), run.err.rfind("waiting for it")) << run.err;
    EXPECT_EQ(run.out.find("Could not get lock"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("apt-get did update\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("apt-get did install\n"), std::string::npos) << run.out;
}

TEST_F(InstallDeps, GivesUpOnALockStillHeldAfterTheBoundAndSaysWhy) {
    const auto run = install(1000, 2);
    EXPECT_EQ(run.exit_status, 100) << run.out << run.err;
    const auto made = calls();
    EXPECT_GE(made.size(), 2u);  // tried again before giving up
    EXPECT_LE(made.size(), 3u);  // every 2 s, for 2 s
    EXPECT_EQ(std::ranges::count(made, "install"), 0);
    EXPECT_NE(run.err.find("E: Could not get lock /var/lib/dpkg/lock-frontend"), std::string::npos) << run.err;
    EXPECT_TRUE(
        run.err.ends_with("install-deps: the package manager's lock was still held after 2 s; try again once "
                          "the other install has ended\n"))
        << run.err;
}

TEST_F(InstallDeps, AnyOtherFailureEndsAtOnce) {
    const auto run = install(0, 60, "no-such-package");
    EXPECT_EQ(run.exit_status, 100) << run.out << run.err;
    EXPECT_EQ(calls(), (std::vector<std::string>{"update", "install"}));
    EXPECT_NE(run.out.find("E: Unable to locate package no-such-package"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("waiting"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace orvane
