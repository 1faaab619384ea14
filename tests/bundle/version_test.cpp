// One version everywhere after an incremental build: a scratch copy of the
// source tree is built, its manifest's version changed, and built again
// without configuring by hand. The program (what it hands to the viewer), the
// bundle's Info.plist and the package settings must all follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "app_harness.hpp"
#include "fake_tool.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using bundle_tests::read_text;

// The pattern needs one capture group, whose text is returned. When nothing matches, "(none)"
// takes its place, so a failed comparison shows that the text was absent.
std::string first_match(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "(none)";
}

// Runs a command, returning its output and status together for the message.
std::string run(const std::string& command) {
    // The subshell puts the error output of the whole command, pipelines included, into the
    // result. The echo runs even after a failure, so a successful run ends in "status=0\n", which
    // callers test for.
    return test_support::command_output("(" + command + ") 2>&1; echo \"status=$?\"");
}

// The version as the built app hands it to the viewer it launches.
std::string version_the_app_hands_on(const fs::path& app_binary, const fs::path& scratch) {
    const fs::path record = scratch / "record";
    // Both builds are checked with the same scratch directory, so a record left by the first
    // launch could otherwise be read as the second's.
    fs::remove(record);
    test_support::AppProcess app({{"ORVANE_VIEWER_PORT", std::to_string(test_support::unused_port())},
                                  {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
                                  {"ORVANE_DESKTOP_CLI", test_support::fake_viewer_path()},
                                  {"FAKE_VIEWER_RECORD", record.string()}},
                                 app_binary.string());
    const auto window = app.wait_for_window(30s);
    // Failures come back as text in place of a version, so the caller's comparison fails and
    // prints the reason.
    if (!window) return "(no window: " + app.standard_error() + ")";
    std::string version = "(not handed on)";
    for (const std::string& entry : test_support::read_records(record).env) {
        // Cuts at the first '=', so "ORVANE_DESKTOP_APP_VERSION=9.8.7" gives "9.8.7".
        if (entry.starts_with("ORVANE_DESKTOP_APP_VERSION=")) version = entry.substr(entry.find('=') + 1);
    }
    app.press(*window, "ctrl+w");
    app.wait_for_exit(10s);
    return version;
}

struct Versions {
    std::string app, info_plist, package, metainfo;
};

Versions versions_of(const fs::path& build, const fs::path& scratch) {
    // The values fill the fields by position. All four are strings, so a changed order would still
    // compile and put results under the wrong names.
    return {
        version_the_app_hands_on(build / "desktop/orvane-desktop", scratch),
        first_match(read_text(build / "Orvane.app/Contents/Info.plist"),
                    R"re(<key>CFBundleShortVersionString</key>\s*<string>([^<]*)</string>)re"),
        first_match(read_text(build / "CPackConfig.cmake"), R"re(set\(CPACK_PACKAGE_VERSION "([^"]*)"\))re"),
        first_match(read_text(build / "linux/com.quendal.desktop.metainfo.xml"), R"re(<release version="([^"]*)")re"),
    };
}

// Uses EXPECT rather than ASSERT, so one run reports every place that disagrees.
void expect_all(const Versions& seen, const std::string& version) {
    EXPECT_EQ(seen.app, version);
    EXPECT_EQ(seen.info_plist, version);
    EXPECT_EQ(seen.package, version);
    EXPECT_EQ(seen.metainfo, version);
}

TEST(Version, FollowsAManifestChangeAfterAnIncrementalBuild) {
    test_support::ScratchDir scratch;
    const fs::path source = scratch / "source";
    const fs::path build = scratch / "build";
    fs::create_directories(source);
    // The status of a pipeline is that of its last command, here the tar that unpacks. Leaving out
    // ./build keeps earlier build output from the copy.
    ASSERT_TRUE(run("tar -C " ORVANE_SOURCE_DIR " --exclude=./build --exclude=./.git --exclude=./screenshots -cf - . | "
                    "tar -C '" +
                    source.string() + "' -xf -")
                    .ends_with("status=0\n"));
    const std::string configure =
        run("cmake -S '" + source.string() + "' -B '" + build.string() +
            "' -G Ninja -DCMAKE_BUILD_TYPE=Debug "
            "-DCMAKE_CXX_COMPILER=" ORVANE_CXX_COMPILER " -DCMAKE_C_COMPILER=" ORVANE_C_COMPILER
            " -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF");
    ASSERT_TRUE(configure.ends_with("status=0\n")) << configure;
    const std::string build_bundle = "cmake --build '" + build.string() + "' --target bundle";
    const std::string first = run(build_bundle);
    ASSERT_TRUE(first.ends_with("status=0\n")) << first;
    // The expected version is read from the copied manifest, so a new release needs no edit here.
    const std::string version =
        first_match(read_text(source / "desktop/manifest.json"), R"re("version":\s*"([^"]*)")re");
    // Checks the starting state, so that the later check on 9.8.7 shows a real change.
    expect_all(versions_of(build, scratch.path()), version);

    // A new version in the manifest, then only a build.
    const fs::path manifest = source / "desktop/manifest.json";
    const std::string changed =
        std::regex_replace(read_text(manifest), std::regex(R"re("version":\s*"[^"]*")re"), R"re("version": "9.8.7")re");
    // Stops here if the pattern matched nothing or the manifest already held this text, since the
    // second build would then have no change to follow.
    ASSERT_NE(changed, read_text(manifest));
    test_support::write_file(manifest, changed);
    // The same command as before with no configure step, so the build itself has to notice the new
    // manifest.
    const std::string second = run(build_bundle);
    ASSERT_TRUE(second.ends_with("status=0\n")) << second;
    expect_all(versions_of(build, scratch.path()), "9.8.7");
}

}  // namespace
}  // namespace orvane
