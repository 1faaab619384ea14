// The app and the launcher from the staged bundle: they find the runtime,
// the entry file and the assets beside their own real location.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app_harness.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A copy of the staged bundle in a scratch folder.
fs::path copy_bundle(const fs::path& into) {
    // The space in the folder name makes a path that gets split at blanks on its way to the viewer
    // or the launcher fail the tests.
    const fs::path copy = into / "Some Folder" / "Orvane.app";
    fs::create_directories(copy.parent_path());
    // fs::copy makes the bundle folder itself but not its parents, hence the line before. With
    // copy_symlinks a runtime that is staged as a link stays a link in the copy.
    fs::copy(test_support::staged_bundle(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return copy;
}

// Compares whole entries, so an environment variable has to be given as NAME=value.
bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::ranges::find(list, item) != list.end();
}

// Starts the bundle's app with nothing overridden, checks the viewer it
// launched, then closes the window and checks the viewer has gone.
void expect_viewer_from_bundle(const fs::path& bundle, bool with_pglite) {
    const std::uint16_t port = test_support::unused_port();
    const fs::path contents = bundle / "Contents";
    test_support::AppProcess app({{"ORVANE_VIEWER_PORT", std::to_string(port)},
                                  {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
                                  {"ORVANE_DESKTOP_CLI", std::nullopt},
                                  {"ORVANE_PGLITE_ASSETS", std::nullopt}},
                                 (contents / "MacOS/orvane-desktop").string());
    // The children are looked through just once below, so the window is waited for first.
    const auto window = app.wait_for_window(20s);
    ASSERT_TRUE(window) << app.standard_error();

    pid_t viewer = 0;
    for (pid_t child : test_support::child_processes(app.pid())) {
        const auto args = test_support::process_arguments(child);
        // The check for an empty list comes first because front() on an empty vector is undefined.
        if (!args.empty() && args.front().ends_with("/orvane-sidecar")) viewer = child;
    }
    ASSERT_NE(viewer, 0) << "no viewer among the app's children";
    // The first argument is expected as the path inside this bundle, even where orvane-sidecar is
    // a link to a runtime elsewhere.
    EXPECT_EQ(test_support::process_arguments(viewer),
              (std::vector<std::string>{(contents / "MacOS/orvane-sidecar").string(),
                                        (contents / "Resources/cli-runtime/dist/index.js").string(), "viewer", "--port",
                                        std::to_string(port), "--no-open"}));
    const auto environment = test_support::process_environment(viewer);
    const std::string pglite = "ORVANE_PGLITE_ASSETS=" + (contents / "Resources/pglite").string();
    EXPECT_EQ(has(environment, pglite), with_pglite);
    // Without assets, the check above would also pass if the variable were set to some other path;
    // this one fails on the name with any value.
    EXPECT_EQ(
        std::ranges::any_of(environment, [](const std::string& e) { return e.starts_with("ORVANE_PGLITE_ASSETS="); }),
        with_pglite);
    // The same version stands in the property list test of bundle_files_test.cpp, so a new version
    // changes both.
    EXPECT_TRUE(has(environment, "ORVANE_DESKTOP_APP_VERSION=0.2.3"));

    app.press(*window, "ctrl+w");
    // The viewer is looked for only after the app has exited, since until then it may still be
    // shutting down.
    ASSERT_TRUE(app.wait_for_exit(10s));
    EXPECT_FALSE(test_support::process_exists(viewer));
    EXPECT_EQ(app.standard_error(), "");
}

TEST(BundledApp, LaunchesTheBundlesRuntimeWithItsEntryAndAssets) {
    expect_viewer_from_bundle(test_support::staged_bundle(), true);
}

TEST(BundledApp, WorksFromAnotherFolderAndLeavesOutMissingAssets) {
    test_support::ScratchDir scratch;
    const fs::path copy = copy_bundle(scratch.path());
    expect_viewer_from_bundle(copy, true);
    // The first run has ended by now, unless one of its checks failed, so the folder is not
    // removed under a running viewer. The second run must then leave the variable out instead of
    // naming a folder that is gone.
    fs::remove_all(copy / "Contents/Resources/pglite");
    expect_viewer_from_bundle(copy, false);
}

TEST(BundledLauncher, RunsTheToolWithTheUsersArgumentsUnchanged) {
    test_support::ScratchDir scratch;
    const fs::path copy = copy_bundle(scratch.path());
    const fs::path contents = copy / "Contents";
    // An entry file that reports the command line the runtime was started
    // with (as the system has it: Node's own argv is normalised) and the
    // assets variable.
    test_support::write_file(
        contents / "Resources/cli-runtime/dist/index.js",
        "const argv = require('fs').readFileSync('/proc/self/cmdline', 'utf8').split('\\0').slice(0, -1);\n"
        "process.stdout.write(JSON.stringify({argv, assets: process.env.ORVANE_PGLITE_ASSETS}));\n");
    const fs::path launcher = contents / "MacOS/orvane-cli";
    fs::create_directories(scratch / "bin");
    fs::create_symlink(launcher, scratch / "bin/orvane");
    // A relative link counts from the folder it lies in, here bin, so its target is ../Some
    // Folder/Orvane.app/Contents/MacOS/orvane-cli whatever the working directory is.
    fs::create_symlink(fs::relative(launcher, scratch / "bin"), scratch / "bin/orvane-relative");

    // The launcher's paths keep their MacOS/.. part, so they are compared as text and not
    // normalised. The empty argument and "a b" must each arrive as one argument, and the assets
    // path must replace the caller's /user/value.
    const std::string expected = R"({"argv":[")" + (contents / "MacOS/orvane-sidecar").string() + R"(",")" +
                                 (contents / "MacOS/../Resources/cli-runtime/dist/index.js").string() +
                                 R"(","viewer","","--port","a b","-x"],"assets":")" +
                                 (contents / "MacOS/../Resources/pglite").string() + R"("})";
    for (const fs::path& command : {launcher, scratch / "bin/orvane", scratch / "bin/orvane-relative"}) {
        // Running from / shows that the launcher does not lean on the working directory. The
        // single quotes keep the space in the command's path together.
        const std::string output = test_support::command_output("cd / && ORVANE_PGLITE_ASSETS=/user/value '" +
                                                                command.string() + "' viewer '' --port 'a b' -x");
        EXPECT_EQ(output, expected) << command;
    }
}

}  // namespace
}  // namespace orvane
