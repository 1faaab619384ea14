// scripts/check-macho, the release's check that every Mach-O file of the
// bundle runs on each Mac the bundle claims, against real Mach-O files built
// by the Mac cross toolchain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macho_fixtures.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using bundle_tests::MachOFixtures;
namespace fs = std::filesystem;

test_support::Outcome check_macho(const std::string& minimum, const std::vector<fs::path>& files) {
    const std::string script = ORVANE_SOURCE_DIR "/scripts/check-macho";
    std::vector<std::string> argv = {script, minimum};
    for (const fs::path& file : files) argv.push_back(file.string());
    auto outcome = test_support::run_process({.program = script, .argv = argv, .env = sys::current_environment()});
    if (!outcome) {
        ADD_FAILURE() << "check-macho did not start: " << outcome.error();
        return {};
    }
    return *outcome;
}

TEST(CheckMacho, AcceptsArm64CodeForTheClaimedMacosOrOlder) {
    test_support::ScratchDir scratch;
    MachOFixtures fixtures(scratch / "fixtures");
    const std::vector<fs::path> files = {
        fixtures.arm64_library("12.0"),              // an addon
        fixtures.arm64_executable("12.0"),           // the runtime
        fixtures.arm64_library("11.7"),              // older still, though its minor number is larger
        fixtures.universal_library("12.0"),          // x86_64 beside arm64
        fixtures.arm64_version_min_object("11, 0"),  // the older load command
    };
    const auto run = check_macho("12.0", files);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "check-macho: arm64 code for macOS 12.0 or older in each of the 5 files\n");

    // The claimed version itself is no more than it claims.
    const auto at_13_5 = check_macho("13.5", {fixtures.arm64_library("13.5")});
    EXPECT_EQ(at_13_5.exit_status, 0) << at_13_5.err;
}

// Each refused file stops the check with one line naming it and what was found.
TEST(CheckMacho, RefusesCodeThatDoesNotRunOnEveryClaimedMac) {
    test_support::ScratchDir scratch;
    MachOFixtures fixtures(scratch / "fixtures");
    const fs::path script = scratch / "node";
    test_support::write_file(script, "#!/bin/sh\nexec node \"$@\"\n", true);
    const struct {
        fs::path file;
        std::string found;
    } cases[] = {
        {fixtures.arm64_library("13.5"),
         "needs macOS 13.5 (LC_BUILD_VERSION minos), above the bundle's LSMinimumSystemVersion 12.0"},
        {fixtures.arm64_executable("13.5"),
         "needs macOS 13.5 (LC_BUILD_VERSION minos), above the bundle's LSMinimumSystemVersion 12.0"},
        {fixtures.arm64_library("12.1"),
         "needs macOS 12.1 (LC_BUILD_VERSION minos), above the bundle's LSMinimumSystemVersion 12.0"},
        {fixtures.x86_64_library(), "no arm64 code (architectures: x86_64)"},
        {fixtures.universal_library("13.5"),
         "needs macOS 13.5 (LC_BUILD_VERSION minos), above the bundle's LSMinimumSystemVersion 12.0"},
        {fixtures.arm64_version_min_object("13, 5"),
         "needs macOS 13.5 (LC_VERSION_MIN_MACOSX), above the bundle's LSMinimumSystemVersion 12.0"},
        {fixtures.ios_object(), "its arm64 code states no minimum macOS, only: LC_BUILD_VERSION for ios 15.0"},
        {script, "not a Mach-O file"},
        {scratch / "absent", "no such file"},
    };
    for (const auto& c : cases) {
        // After an accepted file, before another refused one: the first refused is named.
        const auto run = check_macho("12.0", {fixtures.arm64_library("12.0"), c.file, fixtures.x86_64_library()});
        EXPECT_EQ(run.exit_status, 1) << c.file;
        EXPECT_EQ(run.err, "check-macho: " + c.file.string() + ": " + c.found + "\n");
        EXPECT_EQ(run.out, "") << c.file;
    }
}

TEST(CheckMacho, RefusesAMinimumThatIsNoVersion) {
    const auto run = check_macho("<ORVANE_MIN>", {ORVANE_SOURCE_DIR "/scripts/check-macho"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "check-macho: the minimum macOS is no version: <ORVANE_MIN>\n");
}

}  // namespace
}  // namespace orvane
