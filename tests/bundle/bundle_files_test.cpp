// The staged bundle's files: layout, property list, entitlements, icon, and
// what the staging copies in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "app_harness.hpp"
#include "fake_tool.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace bundle_tests;

// What a property list file holds, as Python's plistlib reads it: each value's
// path of keys to its type and value ("bool true", "dict 2", ...), as
// tests/bundle/plist_values.py prints them.
std::map<std::string, std::string> plist_values(const fs::path& file) {
    // The script's output and its error text are kept apart, so a message on the error stream is
    // never parsed as a value.
    const auto outcome = test_support::run_process({.program = ORVANE_PYTHON3,
                                                    .argv = {"python3", ORVANE_PLIST_VALUES, file.string()},
                                                    .env = sys::current_environment()});
    // Short-circuiting matters here: without an outcome there is no exit status to read, and the
    // message then takes the launch error in place of the script's error text. ADD_FAILURE is used
    // because the fatal assertions cannot return from a function that gives back a value. The
    // empty map makes the caller's comparison fail as well.
    if (!outcome || outcome->exit_status != 0) {
        ADD_FAILURE() << file
                      << " could not be read as a property list: " << (outcome ? outcome->err : outcome.error());
        return {};
    }
    std::map<std::string, std::string> values;
    std::istringstream in(outcome->out);
    for (std::string line; std::getline(in, line);) {
        // The first tab splits the line: "NSAppTransportSecurity", a tab and "dict 1" become that
        // key with the value "dict 1".
        const auto tab = line.find('\t');
        // A line without a tab becomes a key as a whole. It needs its own case because npos + 1
        // wraps to 0, which would repeat the entire line as the value.
        values[line.substr(0, tab)] = tab == std::string::npos ? "(no type)" : line.substr(tab + 1);
    }
    return values;
}

TEST(Bundle, LayoutMatchesWhatTheAppAndLauncherLookFor) {
    const fs::path contents = test_support::staged_bundle() / "Contents";
    const struct {
        fs::path path;
        fs::file_type type;
        bool executable;
    } expected[] = {
        {contents / "Info.plist", fs::file_type::regular, false},
        {contents / "MacOS/orvane-desktop", fs::file_type::regular, true},
        {contents / "MacOS/orvane-cli", fs::file_type::regular, true},
        {contents / "MacOS/orvane-guard", fs::file_type::regular, true},
        {contents / "MacOS/orvane-sidecar", fs::file_type::regular, true},  // following a developer build's link
        {contents / "Resources/cli-runtime/dist/index.js", fs::file_type::regular, false},
        {contents / "Resources/pglite", fs::file_type::directory, false},
        {contents / "Resources/icon.icns", fs::file_type::regular, false},
    };
    for (const auto& e : expected) {
        // fs::status follows links, so a linked runtime counts as a regular file. For a missing
        // path it gives not_found, which fails this check and lets the loop go on to the other
        // entries.
        EXPECT_EQ(fs::status(e.path).type(), e.type) << e.path;
        // Only entries marked executable are checked; false means that nothing is asked, not that
        // the file must lack the permission.
        if (e.executable) {
            EXPECT_EQ(::access(e.path.c_str(), X_OK), 0) << e.path;
        }
    }
    EXPECT_EQ(read_text(contents / "Resources/icon.icns"), read_text(ORVANE_SOURCE_DIR "/desktop/icons/icon.icns"));
    // A developer build carries the stand-in, marked as such.
    EXPECT_EQ(files_under(contents / "Resources/cli-runtime/dist"),
              files_under(ORVANE_SOURCE_DIR "/standin/cli-runtime/dist"));
    EXPECT_EQ(files_under(contents / "Resources/pglite"), files_under(ORVANE_SOURCE_DIR "/standin/pglite"));
    // Two folders that both lacked the marker would still compare equal above, so it is asked for
    // by name.
    EXPECT_TRUE(fs::is_regular_file(contents / "Resources/cli-runtime/dist/.orvane-standin"));
}

TEST(Bundle, StagedFromAnotherToolHoldsExactlyItsFilesAndWritesOnlyWhereTold) {
    test_support::ScratchDir scratch;
    const FakeTool tool(scratch.path());
    // A tiny script takes the place of the runtime, so that its known text can be recognised in
    // the bundle afterwards.
    test_support::write_file(scratch / "node", "#!/bin/sh\n", true);
    const fs::path bundle = scratch / "out/Orvane.app";
    const fs::path source_binaries = ORVANE_SOURCE_DIR "/desktop/binaries";
    // Taken before the staging runs and compared at the end, to show that the BINARIES setting
    // keeps it out of the source folder.
    const auto source_binaries_before = files_under(source_binaries);

    // CMake needs the -D settings ahead of -P for the script to see them. The shell adds the exit
    // status as text, because only the command's output comes back here, and 2>&1 puts CMake's
    // messages into the failure report.
    const std::string output = test_support::command_output(
        "cmake -DSOURCE_DIR=" ORVANE_SOURCE_DIR " -DBUNDLE=" + in_quotes(bundle) +
        " -DBINARIES=" + in_quotes(scratch / "binaries") + " -DDESKTOP=" + in_quotes(test_support::desktop_binary()) +
        " -DLAUNCHER=" + in_quotes(test_support::staged_bundle() / "Contents/MacOS/orvane-cli") +
        " -DRUNTIME=" + in_quotes(scratch / "node") + " -DLINK_RUNTIME=OFF -DCLI_DIST=" + in_quotes(tool.dist) +
        " -DPGLITE_DIR=" + in_quotes(tool.pglite) +
        " -P " ORVANE_SOURCE_DIR "/cmake/stage_bundle.cmake 2>&1; echo \"status=$?\"");
    // Fatal, since everything below reads the bundle that the staging should have made.
    ASSERT_NE(output.find("status=0"), std::string::npos) << output;

    const fs::path contents = bundle / "Contents";
    std::map<std::string, std::string> expected_dist;
    // The fake tool names its files from inside dist, while the listing below starts one level
    // higher: index.js there is dist/index.js here. Starting higher also catches a stray file
    // beside dist.
    for (const auto& [name, content] : tool.dist_files) expected_dist["dist/" + name] = content;
    EXPECT_EQ(files_under(contents / "Resources/cli-runtime"), expected_dist);
    EXPECT_EQ(files_under(contents / "Resources/pglite"), tool.pglite_files);
    std::vector<std::string> names;
    for (const auto& [name, content] : files_under(bundle)) names.push_back(name);
    // Six fixed files, named in the loop below, plus the tool's own. The count is what rules out
    // extra files elsewhere in the bundle, as the loop alone would not notice them.
    EXPECT_EQ(names.size(), 6 + tool.dist_files.size() + tool.pglite_files.size());
    for (const char* name :
         {"Contents/Info.plist", "Contents/MacOS/orvane-desktop", "Contents/MacOS/orvane-cli",
          "Contents/MacOS/orvane-guard", "Contents/MacOS/orvane-sidecar", "Contents/Resources/icon.icns"}) {
        EXPECT_NE(std::ranges::find(names, name), names.end()) << name;
    }
    // The runtime is copied (a release staging), through the folder named.
    EXPECT_EQ(read_text(contents / "MacOS/orvane-sidecar"), "#!/bin/sh\n");
    // Reading the text follows a link and would succeed for one too, so the copy needs this
    // separate check.
    EXPECT_FALSE(fs::is_symlink(contents / "MacOS/orvane-sidecar"));
    EXPECT_EQ(files_under(scratch / "binaries").size(), 2u);
    EXPECT_EQ(files_under(source_binaries), source_binaries_before);
}

TEST(Bundle, PropertyListCarriesTheIdentityAndLetsTheWebViewLoadLocalAddresses) {
    // The whole map is compared, so an unexpected key fails just as a missing one does. A new
    // top-level key needs its own entry and a higher count in "dict 15"; a nested key counts
    // towards its parent, as NSAllowsLocalNetworking does in "dict 1".
    EXPECT_EQ(plist_values(test_support::staged_bundle() / "Contents/Info.plist"),
              (std::map<std::string, std::string>{
                  {".", "dict 15"},
                  {"CFBundleDevelopmentRegion", "string en"},
                  {"CFBundleDisplayName", "string Orvane"},
                  {"CFBundleExecutable", "string orvane-desktop"},
                  {"CFBundleIconFile", "string icon.icns"},
                  {"CFBundleIdentifier", "string com.quendal.desktop"},
                  {"CFBundleInfoDictionaryVersion", "string 6.0"},
                  {"CFBundleName", "string Orvane"},
                  {"CFBundlePackageType", "string APPL"},
                  {"CFBundleShortVersionString", "string 0.2.3"},
                  {"CFBundleVersion", "string 0.2.3"},
                  {"LSApplicationCategoryType", "string public.app-category.developer-tools"},
                  {"LSMinimumSystemVersion", "string 12.0"},
                  // The reason macOS shows when it asks the user for the Downloads folder.
                  {"NSDownloadsFolderUsageDescription",
                   "string Orvane saves the files that pages download into your Downloads folder."},
                  {"NSHighResolutionCapable", "bool true"},
                  // Plain HTTP from 127.0.0.1, and no exception wider than local addresses.
                  {"NSAppTransportSecurity", "dict 1"},
                  {"NSAppTransportSecurity/NSAllowsLocalNetworking", "bool true"},
              }));
}

// The runtime runs V8, which writes the code it runs; nothing else is granted
// (the app and the launcher are signed with no entitlements: see the
// PackageMacos suite).
TEST(Bundle, RuntimeEntitlementsAreTheJitAndUnsignedExecutableMemoryAlone) {
    // This is read from the source tree, not from the staged bundle. "dict 2" and the two entries
    // must agree, so a further entitlement fails the test until it is listed here.
    EXPECT_EQ(plist_values(ORVANE_SOURCE_DIR "/desktop/entitlements-sidecar.plist"),
              (std::map<std::string, std::string>{
                  {".", "dict 2"},
                  {"com.apple.security.cs.allow-jit", "bool true"},
                  {"com.apple.security.cs.allow-unsigned-executable-memory", "bool true"},
              }));
}

}  // namespace
}  // namespace orvane
