// The app's command line: --version and --help answer without a display and
// start nothing; every other argument is ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "app_harness.hpp"
#include "run_process.hpp"
#include "sys/process.hpp"

namespace orvane {
namespace {

using App = test_support::AppTest;

std::string manifest_version() {
    std::ifstream in(ORVANE_MANIFEST_FILE);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::smatch found;
    if (!std::regex_search(text, found, std::regex("\"version\"\\s*:\\s*\"([^\"]*)\""))) return "";
    return found[1];
}

// This process's environment with `changes` made: a value sets the
// variable, nothing unsets it.
std::vector<std::string> changed_environment(const test_support::AppEnvironment& changes) {
    std::vector<std::string> env;
    for (const std::string& entry : sys::current_environment()) {
        const std::string name = entry.substr(0, entry.find('='));
        if (std::ranges::none_of(changes, [&](const auto& change) { return change.first == name; })) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

TEST_F(App, VersionAndHelpAnswerWithoutADisplayAndStartNothing) {
    const std::string version = "orvane-desktop " + manifest_version() + "\n";
    ASSERT_NE(version, "orvane-desktop \n");
    const struct {
        std::vector<std::string> arguments;
        bool help;
    } cases[] = {
        {{"--version"}, false},
        {{"--help"}, true},
        {{"-h"}, true},
        // Arguments it does not know are ignored, before or after.
        {{"-psn_0_4242", "--version", "--help"}, false},
        {{"extra", "--help", "--version"}, true},
    };
    const auto env = changed_environment(environment({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}));
    for (const auto& c : cases) {
        std::vector<std::string> argv = {test_support::desktop_binary()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto run = test_support::run_process({.program = argv.front(), .argv = argv, .env = env});
        ASSERT_TRUE(run.has_value()) << run.error();
        const std::string what = c.arguments.front() + " " + c.arguments.back();
        EXPECT_EQ(run->exit_status, 0) << what << "\n" << run->err;
        EXPECT_EQ(run->err, "") << what;
        if (!c.help) {
            EXPECT_EQ(run->out, version) << what;
            continue;
        }
        EXPECT_TRUE(run->out.starts_with("Usage: orvane-desktop [--help | --version]\n")) << what << "\n" << run->out;
        for (const char* named : {"ORVANE_VIEWER_PORT", "ORVANE_DESKTOP_NODE_ENTRY", "ORVANE_DESKTOP_CLI", "HOME, PATH",
                                  "(default 17872)", "the 11 ports above it", "man orvane-desktop"}) {
            EXPECT_NE(run->out.find(named), std::string::npos) << what << ": " << named << " not in\n" << run->out;
        }
    }
    // No viewer was started.
    EXPECT_TRUE(records().pids.empty());
}

// Arguments it does not know start the app as if they were not there: with
// no display, the build fails as it does without them.
TEST_F(App, OtherArgumentsAreIgnored) {
    const auto env = changed_environment(environment({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}));
    const std::string program = test_support::desktop_binary();
    const auto run =
        test_support::run_process({.program = program, .argv = {program, "--helpful", "version"}, .env = env});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->exit_status, 101);
    EXPECT_EQ(run->out, "");
    EXPECT_TRUE(run->err.starts_with("failed to build Orvane desktop app: ")) << run->err;
}

}  // namespace
}  // namespace orvane
