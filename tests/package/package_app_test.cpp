// The app from an extracted copy of the package, as an installed app runs:
// no bundle, the tool found as the `orvane` command on the search path.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app_harness.hpp"
#include "package_support.hpp"
#include "test_support.hpp"
#include "viewer/runtime.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PackagedApp, StartedByItsDesktopEntryRunsTheOrvaneCommandFromItsSearchPathAndStopsIt) {
    // The app runs a tool installed in a standard place before the one on
    // its search path, so there the fake tool below would never run.
    for (const std::string_view place : INSTALLED_TOOL_PLACES) {
        if (fs::exists(place)) GTEST_SKIP() << place << " is installed here, and the app runs it first";
    }
    test_support::ScratchDir scratch;
    const fs::path package = test_support::built_package();
    ASSERT_FALSE(package.empty());
    ASSERT_TRUE(test_support::extract_package(package, scratch / "root"));
    // The command the desktop entry runs, found where the package puts
    // programs on the search path.
    const auto entry = test_support::desktop_entry_keys(
        scratch / ("root/usr/share/applications/" + test_support::manifest_field("identifier") + ".desktop"));
    ASSERT_TRUE(entry.contains("Exec"));
    const fs::path program = scratch / "root/usr/bin" / entry.at("Exec");
    // The tool the user installed: here a command that runs the fake viewer.
    test_support::write_file(scratch / "bin/orvane",
                             "#!/bin/sh\nexec '" + test_support::fake_viewer_path() + "' \"$@\"\n", true);

    const std::uint16_t port = test_support::unused_port();
    const fs::path record = scratch / "record";
    const char* path = std::getenv("PATH");
    test_support::AppProcess app({{"ORVANE_VIEWER_PORT", std::to_string(port)},
                                  {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
                                  {"ORVANE_DESKTOP_CLI", std::nullopt},
                                  {"FAKE_VIEWER_RECORD", record.string()},
                                  {"PATH", (scratch / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}},
                                 program.string());
    const auto window = app.wait_for_window(20s);
    ASSERT_TRUE(window) << app.standard_error();
    // The window shows the viewer: a web view asked it for the page.
    ASSERT_TRUE(test_support::eventually(
        [&] {
            for (const auto& request : test_support::read_records(record).requests) {
                if (request.find(" ua=") != std::string::npos && !request.ends_with(" ua=")) return true;
            }
            return false;
        },
        20s));
    const auto seen = test_support::read_records(record);
    ASSERT_EQ(seen.pids.size(), 1u);
    EXPECT_EQ(seen.args, (std::vector<std::string>{test_support::fake_viewer_path(), "viewer", "--port",
                                                   std::to_string(port), "--no-open"}));
    EXPECT_NE(std::ranges::find(seen.env, "ORVANE_DESKTOP_APP_VERSION=" + test_support::manifest_field("version")),
              seen.env.end());

    // The desktop entry names the class the window really has.
    ASSERT_TRUE(entry.contains("StartupWMClass"));
    EXPECT_EQ(test_support::command_output("xprop -id " + window->id + " WM_CLASS"),
              "WM_CLASS(STRING) = \"Orvane\", \"" + entry.at("StartupWMClass") + "\"\n");

    app.press(*window, "ctrl+w");
    const auto status = app.wait_for_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(test_support::process_exists(seen.pids.front()));
    EXPECT_EQ(app.standard_error(), "");
}

}  // namespace
}  // namespace orvane
