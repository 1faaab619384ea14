// The staged bundle's files: layout, property list, entitlements, icon, and
// the macOS packaging steps in their order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app_harness.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    const fs::path contents = testing::staged_bundle() / "Contents";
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
}

TEST(Bundle, PropertyListCarriesTheIdentity) {
    const auto entries = plist_entries(read_text(testing::staged_bundle() / "Contents/Info.plist"));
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
    const std::string output = testing::command_output(
        "ORVANE_SIGNING_IDENTITY='Developer ID Application: Example (ABCDE12345)' ORVANE_TEAM_ID=ABCDE12345 "
        "ORVANE_NOTARY_PROFILE=orvane-notary ORVANE_MACOS_NODE=/opt/node-arm64/bin/node " ORVANE_SOURCE_DIR
        "/scripts/package-macos --dry-run");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    // Each step, in order, by what its line must hold.
    const std::vector<std::vector<std::string>> steps = {
        {"cmake -S", "-DCMAKE_OSX_ARCHITECTURES=arm64", "-DCMAKE_OSX_DEPLOYMENT_TARGET=12.0"},
        {"cmake --build", "orvane-desktop", "orvane-cli"},
        {"stage_bundle.cmake", "-DRUNTIME=/opt/node-arm64/bin/node", "-DLINK_RUNTIME=OFF"},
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
    const std::string output = testing::command_output("env -u ORVANE_SIGNING_IDENTITY " ORVANE_SOURCE_DIR
                                                       "/scripts/package-macos 2>&1; echo \"status=$?\"");
    EXPECT_NE(output.find("set ORVANE_SIGNING_IDENTITY"), std::string::npos) << output;
    EXPECT_NE(output.find("status=2"), std::string::npos) << output;
}

}  // namespace
}  // namespace orvane
