// scripts/package-macos run as on a Mac, here with the Mac's tools replaced by
// stand-ins that write their words down (package_macos.hpp): it runs what its
// dry run prints, in that order; its Mach-O check reads the staged bundle's
// real Mach-O files (built by the Mac cross toolchain) and stops the release
// before any signature; a rejected notarization prints the notary's log and
// stops; and the checks of the attached image detach it whatever happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "macho_fixtures.hpp"
#include "package_macos.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace bundle_tests;

// The tool's folders with real Mach-O files, arm64 for macOS 12.0 (the
// universal one with x86_64 beside), where FakeTool puts their first bytes alone.
void make_code_real(const FakeTool& tool, MachOFixtures& fixtures) {
    const auto replace = [&](const fs::path& folder, const std::map<std::string, std::string>& files) {
        for (const auto& [name, content] : files) {
            fs::path real;
            if (content == kMachO64 || content == kMachO32) real = fixtures.arm64_library("12.0");
            if (content == kUniversal) real = fixtures.universal_library("12.0");
            if (!real.empty()) fs::copy_file(real, folder / name, fs::copy_options::overwrite_existing);
        }
    };
    replace(tool.dist, tool.dist_files);
    replace(tool.pglite, tool.pglite_files);
}

// What a recorded command does, in a word or two.
std::string step(const MacRun& mac, const Words& c) {
    const std::string last = c.empty() ? "" : c.back();
    const auto has = [&](const std::string& word) { return holds(c, word); };
    if (c.empty()) return "?";
    if (c[0] == "cmake") return has("-P") ? "stage" : has("--build") ? "build" : "configure";
    if (c[0].ends_with("/scripts/check-macho")) return "check Mach-O";
    if (c[0] == "xattr") return "clear attributes";
    if (c[0] == "ln") return "link Applications";
    if (c[0] == "codesign" && has("--verify"))
        return last.starts_with(mac.mount.string()) ? "verify app in image" : "verify bundle";
    if (c[0] == "codesign" && last == mac.dmg.string()) return "sign image";
    if (c[0] == "codesign" && has("--entitlements")) return "sign runtime";
    if (c[0] == "codesign" && has("--identifier")) return "sign launcher";
    if (c[0] == "codesign" && last == mac.bundle.string()) return "sign bundle";
    if (c[0] == "codesign" && last.find("/Contents/Resources/") != std::string::npos) return "sign addon";
    if (c[0] == "hdiutil") return c.size() > 1 ? c[1] + " image" : "?";
    if (c[0] == "xcrun" && c.size() > 2) return c[1] + " " + c[2];
    if (c[0] == "spctl") return last == mac.dmg.string() ? "assess image" : "assess app in image";
    if (c[0].ends_with("/Contents/MacOS/orvane-cli")) return "run orvane-cli from image";
    return "? " + c[0];
}

std::vector<std::string> steps(const MacRun& mac, const std::vector<Words>& commands) {
    std::vector<std::string> names;
    for (const Words& c : commands) names.push_back(step(mac, c));
    return names;
}

// A scratch folder with the Mach-O fixtures and a runtime built for macOS 12.0.
class PackageMacosRun : public testing::Test {
protected:
    test_support::ScratchDir scratch;
    MachOFixtures fixtures{scratch / "fixtures"};
    const fs::path node = fixtures.arm64_executable("12.0");
};

TEST_F(PackageMacosRun, RunsWhatTheDryRunPrintsInTheReleaseOrder) {
    const FakeTool tool(scratch.path());
    make_code_real(tool, fixtures);
    const MacRun mac(scratch.path(), node);

    const auto dry = mac.run(tool, node, {"--dry-run"});
    ASSERT_EQ(dry.exit_status, 0) << dry.err;
    EXPECT_FALSE(fs::exists(mac.log)) << "the dry run ran a tool";
    const auto printed = printed_commands(dry.out);

    const auto real = mac.run(tool, node, {});
    ASSERT_EQ(real.exit_status, 0) << real.err;
    const auto ran = mac.ran();
    EXPECT_EQ(ran, printed) << "ran:\n" << shown(ran) << "printed:\n" << shown(printed);
    const std::vector<std::string> expected = {"configure", "build", "stage",
                                               // Before any signature.
                                               "check Mach-O", "clear attributes",
                                               // Inside out.
                                               "sign addon", "sign addon", "sign addon", "sign addon", "sign runtime",
                                               "sign launcher", "sign bundle", "verify bundle",
                                               // The image from its folder, signed, notarized, stapled and assessed.
                                               "link Applications", "create image", "sign image", "notarytool submit",
                                               "stapler staple", "stapler validate", "assess image",
                                               // The app in the attached image: its signatures, Gatekeeper, its start.
                                               "attach image", "verify app in image", "assess app in image",
                                               "run orvane-cli from image", "detach image"};
    EXPECT_EQ(steps(mac, ran), expected) << shown(ran);

    // The check read the seven Mach-O files of the staged bundle itself.
    EXPECT_NE(real.out.find("check-macho: arm64 code for macOS 12.0 or older in each of the 7 files\n"),
              std::string::npos)
        << real.out;
    for (const auto& command : ran) {
        if (step(mac, command) == "sign addon") {
            EXPECT_TRUE(fs::is_regular_file(command.back())) << command.back();
        }
    }
    // The image holds the app and a link to drag it onto, nothing else.
    EXPECT_EQ(read_text(mac.image_listing), "Applications -> /Applications\nOrvane.app/\n");
    EXPECT_NE(real.out.find("package-macos: orvane-cli --version on the attached image: orvane 1.4.2\n"),
              std::string::npos)
        << real.out;
}

// The runtime and every addon are checked in the staged bundle before anything
// is signed: one line names the first that would not run on each Mac the
// bundle claims, and nothing after the check runs.
TEST_F(PackageMacosRun, StopsBeforeAnySignatureAtCodeForAnotherMac) {
    const std::string addon = "node_modules/better-db/build/Release/db.node";
    const struct {
        std::string what;
        fs::path node;
        std::string addon;  // the addon's file, when not the accepted one
        std::string file, found;
    } cases[] = {
        {"a runtime for macOS 13.5", fixtures.arm64_executable("13.5"), "", "Contents/MacOS/orvane-sidecar",
         "needs macOS 13.5 (LC_BUILD_VERSION minos), above the bundle's LSMinimumSystemVersion 12.0"},
        {"an x86_64 runtime", fixtures.x86_64_library(), "", "Contents/MacOS/orvane-sidecar",
         "no arm64 code (architectures: x86_64)"},
        {"an addon for macOS 13.5", node, fixtures.arm64_library("13.5"),
         "Contents/Resources/cli-runtime/dist/" + addon,
         "needs macOS 13.5 (LC_BUILD_VERSION minos), above the bundle's LSMinimumSystemVersion 12.0"},
        {"an x86_64 addon", node, fixtures.x86_64_library(), "Contents/Resources/cli-runtime/dist/" + addon,
         "no arm64 code (architectures: x86_64)"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const fs::path at = scratch / ("case-" + std::to_string(i));
        const FakeTool tool(at);
        make_code_real(tool, fixtures);
        if (!c.addon.empty()) fs::copy_file(c.addon, tool.dist / addon, fs::copy_options::overwrite_existing);
        const MacRun mac(at, node);

        const auto run = mac.run(tool, c.node, {});
        EXPECT_EQ(run.exit_status, 1) << c.what << "\n" << run.err;
        EXPECT_EQ(run.err, "check-macho: " + (mac.bundle / c.file).string() + ": " + c.found + "\n") << c.what;
        EXPECT_EQ(steps(mac, mac.ran()), (std::vector<std::string>{"configure", "build", "stage", "check Mach-O"}))
            << c.what << "\n"
            << shown(mac.ran());
    }
}

// notarytool takes the keychain profile alone; a submission the notary service
// does not accept has its log fetched and printed, and the release stops there.
TEST_F(PackageMacosRun, PrintsTheNotaryLogOfARejectedSubmissionAndStops) {
    const FakeTool tool(scratch.path());
    make_code_real(tool, fixtures);
    for (const char* status : {"Invalid", "In Progress"}) {
        const MacRun mac(scratch / status, node);
        const auto run = mac.run(tool, node, {}, {std::string("NOTARY_STATUS=") + status});
        EXPECT_EQ(run.exit_status, 1) << status << "\n" << run.err;
        EXPECT_EQ(run.err, std::string("package-macos: notarization ended with status ") + status + " for submission " +
                               MacRun::kSubmission + "; the notary log follows\n" + MacRun::kNotaryLog + "\n");
        const auto ran = mac.ran();
        ASSERT_GE(ran.size(), 2u);
        EXPECT_EQ(ran[ran.size() - 2], (Words{"xcrun", "notarytool", "submit", mac.dmg.string(), "--keychain-profile",
                                              "orvane-notary", "--wait", "--output-format", "json"}));
        EXPECT_EQ(ran.back(),
                  (Words{"xcrun", "notarytool", "log", MacRun::kSubmission, "--keychain-profile", "orvane-notary"}));
    }
}

// Whichever check of the attached image fails, the release stops with it and
// the image is detached; when all pass, it is detached once.
TEST_F(PackageMacosRun, DetachesTheImageWhenACheckOfTheAppInsideFails) {
    const FakeTool tool(scratch.path());
    make_code_real(tool, fixtures);
    const struct {
        std::string what;
        std::vector<std::string> env;
        int status;
        std::string failed_step, message;
    } cases[] = {
        {"codesign --strict refuses the app", {"FAIL_ON=@app"}, 3, "verify app in image", ""},
        {"Gatekeeper refuses the app", {"FAIL_ON=exec"}, 3, "assess app in image", ""},
        {"the runtime does not start",
         {"CLI_VERSION_STATUS=134", "CLI_VERSION_OUTPUT="},
         1,
         "run orvane-cli from image",
         "/Contents/MacOS/orvane-cli --version failed on the attached image\n"},
        {"the tool prints no version",
         {"CLI_VERSION_OUTPUT=dyld: Library not loaded"},
         1,
         "run orvane-cli from image",
         "/Contents/MacOS/orvane-cli --version printed no version line: dyld: Library not loaded\n"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const MacRun mac(scratch / ("case-" + std::to_string(i)), node);
        std::vector<std::string> env = c.env;  // "@app": the app in the attached image
        for (std::string& entry : env) {
            if (entry.ends_with("@app"))
                entry = entry.substr(0, entry.size() - 4) + (mac.mount / "Orvane.app").string();
        }
        const auto run = mac.run(tool, node, {}, env);
        EXPECT_EQ(run.exit_status, c.status) << c.what << "\n" << run.err;
        if (!c.message.empty()) {
            EXPECT_EQ(run.err, "package-macos: " + (mac.mount / "Orvane.app").string() + c.message) << c.what;
        }
        auto names = steps(mac, mac.ran());
        ASSERT_GE(names.size(), 3u) << c.what;
        EXPECT_EQ(names.back(), "detach image") << c.what << "\n" << shown(mac.ran());
        EXPECT_EQ(names[names.size() - 2], c.failed_step) << c.what << "\n" << shown(mac.ran());
        EXPECT_EQ(mac.ran().back(), (Words{"hdiutil", "detach", mac.mount.string()})) << c.what;
        EXPECT_EQ(std::ranges::count(names, "attach image"), 1) << c.what;
        EXPECT_EQ(std::ranges::count(names, "detach image"), 1) << c.what;
    }
}

}  // namespace
}  // namespace orvane
