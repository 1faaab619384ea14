// The staged bundle's files: layout, property list, entitlements, icon, what
// the staging copies in, and the macOS packaging steps in their order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "app_harness.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string in_quotes(const fs::path& path) { return "'" + path.string() + "'"; }

// Every file below `root` (relative path to content); links by their target.
std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[name] = read_text(entry.path());
        }
    }
    return files;
}

// A small stand-in for the real tool's built folder and its database assets.
struct FakeTool {
    explicit FakeTool(const fs::path& at) : dist(at / "tool-build"), pglite(at / "db-assets") {
        for (const auto& [name, content] : dist_files) test_support::write_file(dist / name, content);
        for (const auto& [name, content] : pglite_files) test_support::write_file(pglite / name, content);
    }
    fs::path dist, pglite;
    std::map<std::string, std::string> dist_files = {
        {"index.js", "import './chunks/viewer.js';\n"},
        {"chunks/viewer.js", "export {};\n"},
        {".env.defaults", "MODE=release\n"},
    };
    std::map<std::string, std::string> pglite_files = {
        {"postgres.wasm", std::string("\0asm\1\0\0\0", 8)},
        {"share/postgresql/tz/UTC", "TZif"},
    };
};

// The signing settings package-macos needs, as a shell prefix.
constexpr const char* kSigningSettings =
    "ORVANE_SIGNING_IDENTITY='Developer ID Application: Example (ABCDE12345)' ORVANE_TEAM_ID=ABCDE12345 "
    "ORVANE_NOTARY_PROFILE=orvane-notary ORVANE_MACOS_NODE=/opt/node-arm64/bin/node ";

// The <key>/<value> pairs of a flat property list, in order; true/false as "true"/"false".
std::vector<std::pair<std::string, std::string>> plist_entries(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> entries;
    const std::regex entry(R"(<key>([^<]*)</key>\s*(?:<string>([^<]*)</string>|<(true|false)/>))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
        entries.emplace_back((*it)[1], (*it)[2].matched ? (*it)[2].str() : (*it)[3].str());
    }
    return entries;
}

std::string value_of(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& key) {
    for (const auto& [k, v] : entries) {
        if (k == key) return v;
    }
    return "(missing)";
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
        {contents / "MacOS/orvane-sidecar", fs::file_type::regular, true},  // following a developer build's link
        {contents / "Resources/cli-runtime/dist/index.js", fs::file_type::regular, false},
        {contents / "Resources/pglite", fs::file_type::directory, false},
        {contents / "Resources/icon.icns", fs::file_type::regular, false},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(fs::status(e.path).type(), e.type) << e.path;
        if (e.executable) {
            EXPECT_EQ(::access(e.path.c_str(), X_OK), 0) << e.path;
        }
    }
    EXPECT_EQ(read_text(contents / "Resources/icon.icns"), read_text(ORVANE_SOURCE_DIR "/desktop/icons/icon.icns"));
    // A developer build carries the stand-in, marked as such.
    EXPECT_EQ(files_under(contents / "Resources/cli-runtime/dist"), files_under(ORVANE_SOURCE_DIR "/standin/cli-runtime/dist"));
    EXPECT_EQ(files_under(contents / "Resources/pglite"), files_under(ORVANE_SOURCE_DIR "/standin/pglite"));
    EXPECT_TRUE(fs::is_regular_file(contents / "Resources/cli-runtime/dist/.orvane-standin"));
}

TEST(Bundle, StagedFromAnotherToolHoldsExactlyItsFilesAndWritesOnlyWhereTold) {
    test_support::ScratchDir scratch;
    const FakeTool tool(scratch.path());
    test_support::write_file(scratch / "node", "#!/bin/sh\n", true);
    const fs::path bundle = scratch / "out/Orvane.app";
    const fs::path source_binaries = ORVANE_SOURCE_DIR "/desktop/binaries";
    const auto source_binaries_before = files_under(source_binaries);

    const std::string output = test_support::command_output(
        "cmake -DSOURCE_DIR=" ORVANE_SOURCE_DIR " -DBUNDLE=" + in_quotes(bundle) + " -DBINARIES=" +
        in_quotes(scratch / "binaries") + " -DDESKTOP=" + in_quotes(test_support::desktop_binary()) + " -DLAUNCHER=" +
        in_quotes(test_support::staged_bundle() / "Contents/MacOS/orvane-cli") + " -DRUNTIME=" + in_quotes(scratch / "node") +
        " -DLINK_RUNTIME=OFF -DCLI_DIST=" + in_quotes(tool.dist) + " -DPGLITE_DIR=" + in_quotes(tool.pglite) +
        " -P " ORVANE_SOURCE_DIR "/cmake/stage_bundle.cmake 2>&1; echo \"status=$?\"");
    ASSERT_NE(output.find("status=0"), std::string::npos) << output;

    const fs::path contents = bundle / "Contents";
    std::map<std::string, std::string> expected_dist;
    for (const auto& [name, content] : tool.dist_files) expected_dist["dist/" + name] = content;
    EXPECT_EQ(files_under(contents / "Resources/cli-runtime"), expected_dist);
    EXPECT_EQ(files_under(contents / "Resources/pglite"), tool.pglite_files);
    std::vector<std::string> names;
    for (const auto& [name, content] : files_under(bundle)) names.push_back(name);
    EXPECT_EQ(names.size(), 5 + tool.dist_files.size() + tool.pglite_files.size());
    for (const char* name : {"Contents/Info.plist", "Contents/MacOS/orvane-desktop", "Contents/MacOS/orvane-cli",
                             "Contents/MacOS/orvane-sidecar", "Contents/Resources/icon.icns"}) {
        EXPECT_NE(std::ranges::find(names, name), names.end()) << name;
    }
    // The runtime is copied (a release staging), through the folder named.
    EXPECT_EQ(read_text(contents / "MacOS/orvane-sidecar"), "#!/bin/sh\n");
    EXPECT_FALSE(fs::is_symlink(contents / "MacOS/orvane-sidecar"));
    EXPECT_EQ(files_under(scratch / "binaries").size(), 2u);
    EXPECT_EQ(files_under(source_binaries), source_binaries_before);
}

TEST(Bundle, PropertyListCarriesTheIdentity) {
    const auto entries = plist_entries(read_text(test_support::staged_bundle() / "Contents/Info.plist"));
    EXPECT_EQ(value_of(entries, "CFBundleIdentifier"), "com.quendal.desktop");
    EXPECT_EQ(value_of(entries, "CFBundleName"), "Orvane");
    EXPECT_EQ(value_of(entries, "CFBundleShortVersionString"), "0.2.3");
    EXPECT_EQ(value_of(entries, "CFBundleVersion"), "0.2.3");
    EXPECT_EQ(value_of(entries, "CFBundleExecutable"), "orvane-desktop");
    EXPECT_EQ(value_of(entries, "CFBundleIconFile"), "icon.icns");
    EXPECT_EQ(value_of(entries, "LSMinimumSystemVersion"), "12.0");
    EXPECT_EQ(value_of(entries, "CFBundlePackageType"), "APPL");
}

TEST(Bundle, EntitlementsAreTheThreeKeysInOrderWithTheirReasons) {
    const std::string text = read_text(ORVANE_SOURCE_DIR "/desktop/entitlements.plist");
    EXPECT_EQ(plist_entries(text), (std::vector<std::pair<std::string, std::string>>{
                                       {"com.apple.security.cs.allow-jit", "true"},
                                       {"com.apple.security.cs.allow-unsigned-executable-memory", "true"},
                                       {"com.apple.security.cs.disable-library-validation", "true"},
                                   }));
    // One comment ahead of the first two keys, one ahead of the third.
    const auto first_comment = text.find("<!--");
    const auto second_comment = text.find("<!--", first_comment + 1);
    ASSERT_NE(second_comment, std::string::npos);
    EXPECT_EQ(text.find("<!--", second_comment + 1), std::string::npos);
    EXPECT_LT(first_comment, text.find("allow-jit"));
    EXPECT_GT(second_comment, text.find("allow-unsigned-executable-memory"));
    EXPECT_LT(second_comment, text.find("disable-library-validation"));
    EXPECT_NE(text.find("JIT"), std::string::npos);
    EXPECT_NE(text.find("child process", second_comment), std::string::npos);
}

TEST(PackageMacos, DryRunSignsInsideOutThenPacksAndNotarizes) {
    test_support::ScratchDir scratch;
    const FakeTool tool(scratch.path());
    const std::string output = test_support::command_output(
        std::string(kSigningSettings) + "ORVANE_CLI_DIST=" + in_quotes(tool.dist) + " ORVANE_PGLITE_DIR=" +
        in_quotes(tool.pglite) + " " ORVANE_SOURCE_DIR "/scripts/package-macos --dry-run");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    // Each step, in order, by what its line must hold.
    const std::vector<std::vector<std::string>> steps = {
        {"cmake -S", "-DCMAKE_OSX_ARCHITECTURES=arm64", "-DCMAKE_OSX_DEPLOYMENT_TARGET=12.0"},
        {"cmake --build", "orvane-desktop", "orvane-cli"},
        {"stage_bundle.cmake", "-DRUNTIME=/opt/node-arm64/bin/node", "-DLINK_RUNTIME=OFF",
         "-DCLI_DIST=" + tool.dist.string() + " ", "-DPGLITE_DIR=" + tool.pglite.string() + " ",
         "-DBINARIES=" ORVANE_SOURCE_DIR "/desktop/binaries "},
        {"codesign", "--timestamp", "--options runtime", "entitlements.plist", "MacOS/orvane-sidecar"},
        {"codesign", "--timestamp", "--options runtime", "entitlements.plist", "--identifier orvane-cli",
         "MacOS/orvane-cli"},
        {"codesign", "--timestamp", "--options runtime", "entitlements.plist", "Orvane.app"},
        {"codesign --verify", "ABCDE12345"},
        {"hdiutil create", "Orvane_0.2.3_arm64.dmg"},
        {"xcrun notarytool submit", "--keychain-profile orvane-notary", "--wait"},
        {"xcrun stapler staple", "Orvane_0.2.3_arm64.dmg"},
    };
    ASSERT_EQ(lines.size(), steps.size()) << output;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (const std::string& part : steps[i]) {
            EXPECT_NE(lines[i].find(part), std::string::npos) << "step " << i + 1 << " lacks '" << part << "': " << lines[i];
        }
    }
    EXPECT_NE(lines[3].find("Developer\\ ID\\ Application:\\ Example\\ \\(ABCDE12345\\)"), std::string::npos);
    EXPECT_EQ(lines[5].find("--identifier"), std::string::npos);  // the bundle signs as its own identifier
}

TEST(PackageMacos, RefusesToRunWithoutItsSettings) {
    const std::string output = test_support::command_output("env -u ORVANE_SIGNING_IDENTITY " ORVANE_SOURCE_DIR
                                                       "/scripts/package-macos 2>&1; echo \"status=$?\"");
    EXPECT_NE(output.find("set ORVANE_SIGNING_IDENTITY"), std::string::npos) << output;
    EXPECT_NE(output.find("status=2"), std::string::npos) << output;
}

// The release must carry the real tool: without it, or given the stand-in,
// the script stops before any step, with --dry-run as without.
TEST(PackageMacos, RefusesAMissingOrStandInTool) {
    test_support::ScratchDir scratch;
    const FakeTool tool(scratch.path());
    const fs::path copied_standin = scratch / "copy-of-standin";
    fs::copy(ORVANE_SOURCE_DIR "/standin/cli-runtime/dist", copied_standin);
    const std::string dist = " ORVANE_CLI_DIST=" + in_quotes(tool.dist);
    const std::string pglite = " ORVANE_PGLITE_DIR=" + in_quotes(tool.pglite);
    const struct {
        std::string settings;
        std::string message;
    } cases[] = {
        {pglite, "package-macos: set ORVANE_CLI_DIST to the command-line tool's built folder"},
        {dist, "package-macos: set ORVANE_PGLITE_DIR to the command-line tool's database assets folder"},
        {" ORVANE_CLI_DIST=" + in_quotes(scratch / "absent") + pglite, "package-macos: ORVANE_CLI_DIST names no folder: "},
        {" ORVANE_CLI_DIST=" + in_quotes(tool.pglite) + pglite, "package-macos: ORVANE_CLI_DIST holds no index.js: "},
        {dist + " ORVANE_PGLITE_DIR=" + in_quotes(tool.dist / "index.js"), "package-macos: ORVANE_PGLITE_DIR names no folder: "},
        {" ORVANE_CLI_DIST=" ORVANE_SOURCE_DIR "/standin/cli-runtime/dist" + pglite,
         "package-macos: ORVANE_CLI_DIST names the stand-in (" ORVANE_SOURCE_DIR "/standin/cli-runtime/dist); "
         "a release carries the real command-line tool\n"},
        {" ORVANE_CLI_DIST=" + in_quotes(copied_standin) + pglite, "package-macos: ORVANE_CLI_DIST names the stand-in"},
        {dist + " ORVANE_PGLITE_DIR=" ORVANE_SOURCE_DIR "/standin/pglite", "package-macos: ORVANE_PGLITE_DIR names the stand-in"},
    };
    for (const auto& c : cases) {
        for (const char* mode : {" --dry-run", ""}) {
            const std::string command = "env -u ORVANE_CLI_DIST -u ORVANE_PGLITE_DIR " + std::string(kSigningSettings) +
                                        c.settings + " " ORVANE_SOURCE_DIR "/scripts/package-macos" + mode;
            const std::string out = test_support::command_output(command + " 2>/dev/null");
            const std::string err = test_support::command_output(command + " 2>&1 >/dev/null; echo \"status=$?\"");
            EXPECT_EQ(out, "") << command;  // no step printed, none run
            EXPECT_TRUE(err.starts_with(c.message)) << command << "\n" << err;
            EXPECT_TRUE(err.ends_with("\nstatus=2\n")) << command << "\n" << err;
            EXPECT_EQ(std::ranges::count(err, '\n'), 2) << command << "\n" << err;  // one line, then the status
        }
    }
}

}  // namespace
}  // namespace orvane
