// scripts/package-macos run as on a Mac, here with the Mac's tools replaced by
// stand-ins that write their words down and keep the state the real ones
// would (package_macos.hpp): it runs what its dry run prints, in that order,
// and writes the release record; it checks the identity before the build; its
// Mach-O checks read the inputs and the staged bundle's real Mach-O files and
// stop the release before any signature; it signs every Mach-O file under
// Contents, found by what it is, before the bundle, and verifies each on its
// own before the upload; a failed Apple step is named with what to do; a
// rejected notarization prints the notary's log and stops; the start check
// runs without the caller's environment, within a time limit, and compares
// the version; the image is detached whatever happens, busy or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "macho_fixtures.hpp"
#include "package_macos.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace bundle_tests;

// What a recorded command does, in a word or two.
std::string step(const MacRun& mac, const Words& c) {
    const std::string last = c.empty() ? "" : c.back();
    const auto has = [&](const std::string& word) { return holds(c, word); };
    if (c.empty()) return "?";
    if (c[0] == "cmake") return has("-P") ? "stage" : has("--build") ? "build" : "configure";
    if (c[0].ends_with("/scripts/check-macho")) return has("--from") ? "check inputs" : "check Mach-O";
    if (c[0] == "security") return "check identity";
    if (c[0] == "xcodebuild") return "Xcode version";
    if (c[0] == "xattr") return "clear attributes";
    if (c[0] == "ln") return "link Applications";
    if (c[0] == "codesign" && has("--verify")) {
        if (last.starts_with(mac.mount.string())) return "verify app in image";
        return has("--deep") ? "verify bundle" : "verify on its own";
    }
    if (c[0] == "codesign" && has("-dvvv")) return "read signature";
    if (c[0] == "codesign" && last == mac.dmg.string()) return "sign image";
    if (c[0] == "codesign" && has("--entitlements")) return "sign runtime";
    if (c[0] == "codesign" && last == mac.bundle.string()) return "sign bundle";
    if (c[0] == "codesign" && last.find("/Contents/MacOS/") != std::string::npos) return "sign executable";
    if (c[0] == "codesign" && last.find("/Contents/Resources/") != std::string::npos) return "sign addon";
    if (c[0] == "hdiutil") return c.size() > 2 && c[2] == "-force" ? "force detach image" : c[1] + " image";
    if (c[0] == "xcrun" && c.size() > 1 && c[1] == "--show-sdk-version") return "SDK version";
    if (c[0] == "xcrun" && c.size() > 2) return c[1] + " " + c[2];
    if (c[0] == "spctl") return last == mac.dmg.string() ? "assess image" : "assess app in image";
    if (c[0].ends_with("/Contents/MacOS/orvane-cli")) return "run orvane-cli from image";
    return "? " + c[0];
}

// The commands a dry run printed as the stand-ins write them down: the start
// check's orvane-cli writes down its own words, which `env -i HOME=... PATH=...`
// runs.
std::vector<Words> as_run(std::vector<Words> printed) {
    for (Words& words : printed) {
        if (words.size() < 2 || words[0] != "env" || words[1] != "-i") continue;
        auto command = std::ranges::find_if(words.begin() + 2, words.end(),
                                            [](const std::string& w) { return w.find('=') == std::string::npos; });
        words.erase(words.begin(), command);
    }
    return printed;
}

std::vector<std::string> steps(const MacRun& mac, const std::vector<Words>& commands) {
    std::vector<std::string> names;
    for (const Words& c : commands) names.push_back(step(mac, c));
    return names;
}

// The steps before the image, when the bundle holds `code` Mach-O files
// signed one by one (the runtime among them, `executables` more in
// Contents/MacOS beside it).
std::vector<std::string> release_steps_to_the_image(std::size_t addons, std::size_t executables) {
    std::vector<std::string> names = {"check inputs", "check identity", "Xcode version", "SDK version", "configure",
                                      "build", "stage",
                                      // Before any signature.
                                      "check Mach-O", "clear attributes"};
    // Inside out: the code under Resources, the runtime and the launcher (in
    // the order of their names), the bundle.
    names.insert(names.end(), addons, "sign addon");
    names.insert(names.end(), executables, "sign executable");
    names.push_back("sign runtime");
    names.push_back("sign bundle");
    names.push_back("verify bundle");
    for (std::size_t i = 0; i < addons + executables + 2; ++i) {
        names.push_back("verify on its own");
        names.push_back("read signature");
    }
    return names;
}

const std::vector<std::string> kImageSteps = {
    // The image from its folder, signed, notarized, stapled and assessed.
    "link Applications", "create image", "sign image", "notarytool submit", "stapler staple", "stapler validate",
    "assess image",
    // The app in the attached image: its signatures, Gatekeeper, its start.
    "attach image", "verify app in image", "assess app in image", "run orvane-cli from image", "detach image"};

// A scratch folder with the release's inputs: the tool's folders and a
// runtime of real Mach-O files for macOS 12.0.
class PackageMacosRun : public testing::Test {
protected:
    test_support::ScratchDir scratch;
    ReleaseInputs inputs{scratch.path()};
    const FakeTool& tool = inputs.tool;
    const fs::path node = inputs.node;
};

TEST_F(PackageMacosRun, RunsWhatTheDryRunPrintsInTheReleaseOrderAndWritesTheRecord) {
    const MacRun mac(scratch.path(), node);

    const auto dry = mac.run(tool, node, {"--dry-run"});
    ASSERT_EQ(dry.exit_status, 0) << dry.err;
    const auto printed = printed_commands(dry.out);
    // The dry run ran the check of the inputs alone.
    ASSERT_EQ(mac.ran().size(), 1u) << shown(mac.ran());
    EXPECT_EQ(mac.ran()[0], printed[0]);
    fs::remove(mac.log);

    const auto real = mac.run(tool, node, {});
    ASSERT_EQ(real.exit_status, 0) << real.err;
    const auto ran = mac.ran();
    EXPECT_EQ(ran, as_run(printed)) << "ran:\n" << shown(ran) << "printed:\n" << shown(printed);
    auto expected = release_steps_to_the_image(4, 2);
    expected.insert(expected.end(), kImageSteps.begin(), kImageSteps.end());
    EXPECT_EQ(steps(mac, ran), expected) << shown(ran);

    // The checks read the five Mach-O files of the inputs, then the eight of
    // the staged bundle itself.
    const std::string accepted = "is arm64 code for macOS 12.0 or older, linking only the system and the bundle\n";
    EXPECT_NE(real.out.find("check-macho: each of the 5 files " + accepted), std::string::npos) << real.out;
    EXPECT_NE(real.out.find("check-macho: each of the 8 files " + accepted), std::string::npos) << real.out;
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
    EXPECT_FALSE(mac.attached());

    // The record beside the image: what went in, what was signed.
    const std::string record = read_text(mac.record);
    const auto sha256 = [](const fs::path& file) {
        return test_support::command_output("sha256sum < " + in_quotes(file) + " | cut -d' ' -f1");
    };
    const auto line = [&](const std::string& text) { return record.find("\n" + text + "\n") != std::string::npos; };
    EXPECT_TRUE(line("version 0.2.3")) << record;
    EXPECT_TRUE(line("tool-version 1.4.2")) << record;
    EXPECT_TRUE(line("runtime-sha256 " + sha256(node).substr(0, 64) + " " + node.string())) << record;
    EXPECT_TRUE(line("image-sha256 " + sha256(mac.dmg).substr(0, 64))) << record;
    EXPECT_TRUE(line("xcode Xcode 15.4 Build version 15F31d")) << record;
    EXPECT_TRUE(line("sdk 14.5")) << record;
    EXPECT_TRUE(std::regex_search(record, std::regex("\ntool-sha256 [0-9a-f]{64} " + tool.dist.string() + "\n")))
        << record;
    EXPECT_TRUE(std::regex_search(record, std::regex("\nassets-sha256 [0-9a-f]{64} " + tool.pglite.string() + "\n")))
        << record;
    for (const char* place :
         {"Orvane.app/Contents/Resources/cli-runtime/dist/node_modules/better-db/build/Release/db.node",
          "Orvane.app/Contents/Resources/cli-runtime/dist/esbuild", "Orvane.app/Contents/MacOS/orvane-sidecar",
          "Orvane.app/Contents/MacOS/orvane-cli", "Orvane.app/Contents/MacOS/orvane-guard", "Orvane.app"}) {
        EXPECT_TRUE(std::regex_search(record, std::regex(std::string("\ncdhash [0-9a-f]{40} ") + place + "\n")))
            << place << "\n"
            << record;
    }
    EXPECT_EQ(std::ranges::count(record, '\n'), 10 + 8) << record;

    // Any change to a tool folder changes its sum; the same inputs give the same.
    const auto tool_sum = [](const std::string& text) { return text.substr(text.find("\ntool-sha256 "), 77); };
    test_support::write_file(tool.dist / "chunks/viewer.js", "export {}; // changed\n");
    const MacRun again(scratch / "again", node);
    ASSERT_EQ(again.run(tool, node, {}).exit_status, 0);
    EXPECT_NE(tool_sum(read_text(again.record)), tool_sum(record));
}

// Every Mach-O file under Contents is signed before the bundle, found by what
// it is: a third executable the manifest packs too. (The codesign stand-in
// refuses to sign a bundle holding unsigned code, and to verify one with
// anything signed after it.)
TEST_F(PackageMacosRun, SignsEveryMachOFileUnderContentsBeforeTheBundle) {
    const MacRun mac(scratch.path(), node);
    const fs::path manifest = mac.root / "desktop/manifest.json";
    std::string text = read_text(manifest);
    const std::string packed = "\"binaries/orvane-cli\"";
    ASSERT_NE(text.find(packed), std::string::npos);
    text.replace(text.find(packed), packed.size(), packed + ",\n    \"binaries/orvane-helper\"");
    test_support::write_file(manifest, text);
    fs::create_directories(mac.root / "desktop/binaries");
    fs::copy_file(inputs.fixtures.arm64_executable("11.0"), mac.root / "desktop/binaries/orvane-helper");

    const auto dry = mac.run(tool, node, {"--dry-run"});
    ASSERT_EQ(dry.exit_status, 0) << dry.err;
    fs::remove(mac.log);
    const auto real = mac.run(tool, node, {});
    ASSERT_EQ(real.exit_status, 0) << real.err;
    const auto ran = mac.ran();
    EXPECT_EQ(ran, as_run(printed_commands(dry.out))) << shown(ran);
    auto expected = release_steps_to_the_image(4, 3);
    expected.insert(expected.end(), kImageSteps.begin(), kImageSteps.end());
    EXPECT_EQ(steps(mac, ran), expected) << shown(ran);
    const std::string helper = (mac.bundle / "Contents/MacOS/orvane-helper").string();
    EXPECT_NE(std::ranges::find(ran, Words{"codesign", "--force", "--sign", kIdentity, "--timestamp", "--options",
                                           "runtime", "--identifier", "com.quendal.desktop.orvane-helper", helper}),
              ran.end())
        << shown(ran);
    EXPECT_NE(real.out.find("check-macho: each of the 9 files"), std::string::npos) << real.out;
}

// The runtime, every addon and the built executables are checked before
// anything is signed: one line names the first that would not run on each Mac
// the bundle claims, and nothing after the check runs. The inputs are
// checked before the build; what the build makes, in the staged bundle.
TEST_F(PackageMacosRun, StopsBeforeAnySignatureAtCodeForAnotherMac) {
    const std::string addon = "node_modules/better-db/build/Release/db.node";
    const std::vector<std::string> before_the_build = {"check inputs"};
    const std::vector<std::string> after_the_staging = {"check inputs", "check identity", "Xcode version",
                                                        "SDK version",  "configure",      "build",
                                                        "stage",        "check Mach-O"};
    const std::string too_new =
        "needs macOS 13.5 (LC_BUILD_VERSION minos), above the bundle's LSMinimumSystemVersion 12.0: use a build of "
        "it for macOS 12.0 or older, or raise minimumSystemVersion in desktop/manifest.json";
    const struct {
        std::string what;
        fs::path node, built;  // the runtime; what the build makes
        std::string addon;     // the addon's file, when not the accepted one
        std::string file;      // "@" + the staged file, or the input
        std::string found;
        std::vector<std::string> steps;
    } cases[] = {
        {"a runtime for macOS 13.5", inputs.fixtures.arm64_executable("13.5"), node, "",
         inputs.fixtures.arm64_executable("13.5").string(), too_new, before_the_build},
        {"an x86_64 runtime", inputs.fixtures.x86_64_library(), node, "", inputs.fixtures.x86_64_library().string(),
         "no arm64 code (architectures: x86_64): use an arm64 or universal build of it", before_the_build},
        {"an addon for macOS 13.5", node, node, inputs.fixtures.arm64_library("13.5"), "@dist/" + addon, too_new,
         before_the_build},
        {"an app built for macOS 13.5", node, inputs.fixtures.arm64_executable("13.5"), "",
         "@Contents/MacOS/orvane-cli", too_new, after_the_staging},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const fs::path at = scratch / ("case-" + std::to_string(i));
        ReleaseInputs own(at);
        if (!c.addon.empty()) fs::copy_file(c.addon, own.tool.dist / addon, fs::copy_options::overwrite_existing);
        const MacRun mac(at, c.built);

        const auto run = mac.run(own.tool, c.node, {});
        EXPECT_EQ(run.exit_status, 1) << c.what << "\n" << run.err;
        std::string file = c.file;
        if (file.starts_with("@dist/")) file = own.tool.dist.string() + file.substr(5);
        if (file.starts_with("@Contents/")) file = (mac.bundle / file.substr(1)).string();
        EXPECT_EQ(run.err, "check-macho: " + file + ": " + c.found + "\n") << c.what;
        EXPECT_EQ(steps(mac, mac.ran()), c.steps) << c.what << "\n" << shown(mac.ran());
    }
}

// The identity is checked before the build: only a Developer ID Application
// certificate of the team is accepted, named or by its SHA-1.
TEST_F(PackageMacosRun, RefusesAnIdentityThatIsNoDeveloperIdOfTheTeamBeforeTheBuild) {
    const std::string needed =
        "a release needs a \"Developer ID Application: … (ABCDE12345)\" certificate with its key in the keychain";
    const std::string development =
        "  1) 1111111111111111111111111111111111111111 \"Apple Development: dev@example.com (QWERTY1234)\"\n"
        "     1 valid identities found";
    const struct {
        std::string what, identity, listing;
        std::string message;  // empty: accepted
    } cases[] = {
        {"only an Apple Development certificate", kIdentity, development,
         "ORVANE_SIGNING_IDENTITY (Developer ID Application: Example (ABCDE12345)) is no valid code-signing identity "
         "in the keychain; " +
             needed + " (security find-identity -v -p codesigning lists those there)"},
        {"the identity names an Apple Development certificate", "Apple Development: dev@example.com (QWERTY1234)",
         development,
         "ORVANE_SIGNING_IDENTITY names \"Apple Development: dev@example.com (QWERTY1234)\", which the notary service "
         "rejects; " +
             needed},
        {"the identity is an App Store certificate's SHA-1", "2222222222222222222222222222222222222222",
         "  1) 2222222222222222222222222222222222222222 \"3rd Party Mac Developer Application: Example (ABCDE12345)\"",
         "ORVANE_SIGNING_IDENTITY names \"3rd Party Mac Developer Application: Example (ABCDE12345)\", which the "
         "notary service rejects; " +
             needed},
        {"a Developer ID of another team", "Developer ID Application: Other (ZZZZZ99999)",
         "  1) 3333333333333333333333333333333333333333 \"Developer ID Application: Other (ZZZZZ99999)\"",
         "ORVANE_SIGNING_IDENTITY names \"Developer ID Application: Other (ZZZZZ99999)\", not of the team "
         "ORVANE_TEAM_ID (ABCDE12345); " +
             needed},
        {"the Developer ID by its SHA-1", "4444444444444444444444444444444444444444",
         development + "\n  2) 4444444444444444444444444444444444444444 \"" + kIdentity + "\"", ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const MacRun mac(scratch / ("case-" + std::to_string(i)), node);
        const auto run =
            mac.run(tool, node, {}, {"ORVANE_SIGNING_IDENTITY=" + c.identity, "IDENTITY_LISTING=" + c.listing});
        const auto names = steps(mac, mac.ran());
        if (c.message.empty()) {
            EXPECT_EQ(run.exit_status, 0) << c.what << "\n" << run.err;
            continue;
        }
        EXPECT_EQ(run.exit_status, 2) << c.what;
        EXPECT_EQ(run.err, "package-macos: " + c.message + "\n") << c.what;
        EXPECT_EQ(names, (std::vector<std::string>{"check inputs", "check identity"})) << c.what;
    }
}

// Each signed file is verified on its own before the upload: a file signed
// without a secure timestamp deep in Contents/Resources, which the bundle's
// --deep verification does not reach, stops the release before the image.
TEST_F(PackageMacosRun, VerifiesEachSignedFileOnItsOwnBeforeTheUpload) {
    const MacRun mac(scratch.path(), node);
    const fs::path addon = mac.bundle / "Contents/Resources/pglite/lib/postgresql/ext/vector.dylib";
    const auto run = mac.run(tool, node, {}, {"NO_TIMESTAMP_FOR=" + addon.string()});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(
        run.err.ends_with("package-macos: Orvane.app/Contents/Resources/pglite/lib/postgresql/ext/vector.dylib "
                          "is signed without a secure timestamp (codesign -dvvv shows no Timestamp=), which "
                          "the notary service rejects\n"))
        << run.err;
    const auto names = steps(mac, mac.ran());
    EXPECT_EQ(std::ranges::count(names, "verify bundle"), 1);
    EXPECT_EQ(names.back(), "read signature");
    EXPECT_EQ(mac.ran().back(), (Words{"codesign", "-dvvv", addon.string()}));
    EXPECT_EQ(std::ranges::count(names, "create image"), 0);
}

// A failed Apple step is named, with what to do for the common failures.
TEST_F(PackageMacosRun, NamesTheFailedAppleStepWithWhatToDo) {
    const struct {
        std::string what;
        std::vector<std::string> env;
        std::string message, last_step;
    } cases[] = {
        {"a locked keychain",
         {"CODESIGN_ERROR=errSecInternalComponent"},
         "package-macos: signing Orvane.app/Contents/Resources/cli-runtime/dist/node_modules/better-db/build/Release/"
         "db.node failed (codesign exited with status 1): the keychain holding the signing key is locked, or codesign "
         "may not use the key (unlock it: security unlock-keychain; in Keychain Access, let codesign use the key)\n",
         "sign addon"},
        {"no notarization credentials",
         {"NOTARY_ERROR=Error: No Keychain password item found for profile: orvane-notary"},
         "package-macos: notarizing the image failed (xcrun notarytool exited with status 69): the keychain holds no "
         "notarization credentials under the profile 'orvane-notary' (store them: xcrun notarytool store-credentials "
         "orvane-notary)\n",
         "notarytool submit"},
        {"Gatekeeper refuses the image",
         {"FAIL_ON=open"},
         "package-macos: assessing the image as Gatekeeper does failed (spctl exited with status 3)\n",
         "assess image"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const MacRun mac(scratch / ("case-" + std::to_string(i)), node);
        const auto run = mac.run(tool, node, {}, c.env);
        EXPECT_EQ(run.exit_status, 1) << c.what;
        // After what the tool said, one line of ours.
        EXPECT_TRUE(("\n" + run.err).ends_with("\n" + c.message)) << c.what << "\n" << run.err;
        EXPECT_EQ(step(mac, mac.ran().back()), c.last_step) << c.what;
    }
}

// notarytool takes the keychain profile alone; a submission the notary service
// does not accept has its log fetched and printed, and the release stops there.
TEST_F(PackageMacosRun, PrintsTheNotaryLogOfARejectedSubmissionAndStops) {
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
    const std::string cli = "/Orvane.app/Contents/MacOS/orvane-cli";
    const struct {
        std::string what;
        std::vector<std::string> env;
        std::string failed_step, message;  // after "package-macos: <mount>"
    } cases[] = {
        {"codesign --strict refuses the app", {"FAIL_ON=@app"}, "verify app in image", ""},
        {"Gatekeeper refuses the app", {"FAIL_ON=exec"}, "assess app in image", ""},
        {"the runtime does not start",
         {"CLI_VERSION_STATUS=134", "CLI_VERSION_OUTPUT=Killed: 9"},
         "run orvane-cli from image",
         cli + " --version failed on the attached image (status 134): Killed: 9\n"},
        {"the tool prints no version",
         {"CLI_VERSION_OUTPUT=dyld: Library not loaded"},
         "run orvane-cli from image",
         cli + " --version printed \"dyld: Library not loaded\", not the version of the tool being shipped (1.4.2, "
               "from @dist/package.json)\n"},
        {"the tool prints another version",
         {"CLI_VERSION_OUTPUT=orvane 1.4.21"},
         "run orvane-cli from image",
         cli + " --version printed \"orvane 1.4.21\", not the version of the tool being shipped (1.4.2, from "
               "@dist/package.json)\n"},
        {"the tool hangs",
         {"CLI_VERSION_SLEEP=60", "ORVANE_START_CHECK_SECONDS=1"},
         "run orvane-cli from image",
         cli + " --version did not finish within 1 s on the attached image\n"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const MacRun mac(scratch / ("case-" + std::to_string(i)), node);
        std::vector<std::string> env = c.env;  // "@app": the app in the attached image
        for (std::string& entry : env) {
            if (entry.ends_with("@app"))
                entry = entry.substr(0, entry.size() - 4) + (mac.mount / "Orvane.app").string();
        }
        const auto started = std::chrono::steady_clock::now();
        const auto run = mac.run(tool, node, {}, env);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.what;
        EXPECT_EQ(run.exit_status, 1) << c.what << "\n" << run.err;
        if (!c.message.empty()) {
            std::string message = c.message;
            if (const auto at = message.find("@dist"); at != std::string::npos)
                message.replace(at, 5, tool.dist.string());
            EXPECT_EQ(run.err, "package-macos: " + mac.mount.string() + message) << c.what;
        }
        auto names = steps(mac, mac.ran());
        ASSERT_GE(names.size(), 3u) << c.what;
        EXPECT_EQ(names.back(), "detach image") << c.what << "\n" << shown(mac.ran());
        EXPECT_EQ(names[names.size() - 2], c.failed_step) << c.what << "\n" << shown(mac.ran());
        EXPECT_EQ(mac.ran().back(), (Words{"hdiutil", "detach", mac.mount.string()})) << c.what;
        EXPECT_EQ(std::ranges::count(names, "attach image"), 1) << c.what;
        EXPECT_EQ(std::ranges::count(names, "detach image"), 1) << c.what;
        EXPECT_FALSE(mac.attached()) << c.what;
        EXPECT_FALSE(fs::exists(mac.record)) << c.what;
    }
}

// A busy volume is detached with retries, then with -force; a volume left at
// the mount point is detached before the attach. When nothing detaches it,
// the release fails saying which command to run.
TEST_F(PackageMacosRun, DetachesABusyImageWithRetriesThenForce) {
    const struct {
        std::string what;
        std::vector<std::string> env;
        bool attached_before;
        int status;
        std::vector<std::string> from_the_start_check;  // the steps from "run orvane-cli from image"
        std::string err;                                // the last line of standard error
    } cases[] = {
        {"busy twice",
         {"HDIUTIL_BUSY=2"},
         false,
         0,
         {"run orvane-cli from image", "detach image", "detach image", "detach image"},
         "package-macos: the release record: @record\n"},
        {"busy beyond the tries",
         {"HDIUTIL_BUSY=9", "ORVANE_DETACH_TRIES=3"},
         false,
         0,
         {"run orvane-cli from image", "detach image", "detach image", "detach image", "force detach image"},
         "package-macos: the release record: @record\n"},
        {"stuck",
         {"HDIUTIL_STUCK=1", "ORVANE_DETACH_TRIES=2"},
         false,
         1,
         {"run orvane-cli from image", "detach image", "detach image", "force detach image"},
         "package-macos: detaching the image failed; it is still attached at @mount: close what uses it, then run: "
         "hdiutil detach -force @mount\n"},
        {"a volume left at the mount point", {}, true, 0, {"run orvane-cli from image", "detach image"}, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const MacRun mac(scratch / ("case-" + std::to_string(i)), node);
        if (c.attached_before) mac.attach_before();
        const auto run = mac.run(tool, node, {}, c.env);
        EXPECT_EQ(run.exit_status, c.status) << c.what << "\n" << run.err;
        const auto names = steps(mac, mac.ran());
        const auto start = std::ranges::find(names, "run orvane-cli from image");
        ASSERT_NE(start, names.end()) << c.what << "\n" << shown(mac.ran());
        EXPECT_EQ(std::vector<std::string>(start, names.end()), c.from_the_start_check) << c.what;
        std::string err = c.err;
        for (const auto& [mark, path] : {std::pair{std::string("@record"), mac.record.string()},
                                         std::pair{std::string("@mount"), mac.mount.string()}}) {
            for (std::size_t at; (at = err.find(mark)) != std::string::npos;) err.replace(at, mark.size(), path);
        }
        if (c.status == 0) {
            EXPECT_TRUE(run.out.ends_with(err)) << c.what << "\n" << run.out;
            EXPECT_FALSE(mac.attached()) << c.what;
        } else {
            EXPECT_TRUE(run.err.ends_with(err)) << c.what << "\n" << run.err;
        }
        if (c.attached_before) {
            // Detached before the attach, which fails on an occupied mount point.
            const auto attach = std::ranges::find(names, "attach image");
            ASSERT_NE(attach, names.end());
            EXPECT_EQ(*(attach - 1), "detach image") << shown(mac.ran());
            EXPECT_EQ(std::ranges::count(names, "detach image"), 2);
        }
    }
}

// The start check runs with nothing of the caller's environment (NODE_OPTIONS
// would change what starts) but a HOME of its own and the system's PATH.
TEST_F(PackageMacosRun, TheStartCheckRunsWithoutTheCallersEnvironment) {
    const MacRun mac(scratch.path(), node);
    const auto run = mac.run(tool, node, {}, {"NODE_OPTIONS=--jitless --require /tmp/preload.js"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> variables;
    std::istringstream environment(read_text(mac.start_environment));
    for (std::string line; std::getline(environment, line);) {
        const std::string name = line.substr(0, line.find('='));
        if (name != "PWD" && name != "SHLVL" && name != "_") variables.push_back(line);  // what bash sets itself
    }
    std::ranges::sort(variables);
    EXPECT_EQ(variables, (std::vector<std::string>{"HOME=" + (mac.build / "start-check-home").string(),
                                                   "PATH=/usr/bin:/bin:/usr/sbin:/sbin"}));
    EXPECT_TRUE(fs::is_directory(mac.build / "start-check-home"));
    EXPECT_TRUE(fs::is_empty(mac.build / "start-check-home"));
}

// The version and the minimum macOS come from the Info.plist the staging
// writes from the manifest, read as JSON (as the build reads it); an empty
// value stops the release.
TEST_F(PackageMacosRun, ReadsTheVersionAsTheBuildDoes) {
    const struct {
        std::string what, from, to;
        int status;
        std::string dmg, volume, err;
    } cases[] = {
        {"spaces around the colon", "\"version\": \"0.2.3\"", "\"version\" : \"0.2.4\"", 0, "Orvane_0.2.4_arm64.dmg",
         "Orvane 0.2.4", ""},
        {"no version", "\"version\": \"0.2.3\"", "\"version\": \"\"", 2, "", "",
         "package-macos: the Info.plist the staging would write states no CFBundleShortVersionString "
         "(desktop/manifest.json gives it its value)\n"},
        {"no minimum", "\"minimumSystemVersion\": \"12.0\"", "\"minimumSystemVersion\"  :  \"\"", 2, "", "",
         "package-macos: the Info.plist the staging would write states no LSMinimumSystemVersion "
         "(desktop/manifest.json gives it its value)\n"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const MacRun mac(scratch / ("case-" + std::to_string(i)), node);
        const fs::path manifest = mac.root / "desktop/manifest.json";
        std::string text = read_text(manifest);
        ASSERT_NE(text.find(c.from), std::string::npos) << c.what;
        text.replace(text.find(c.from), c.from.size(), c.to);
        test_support::write_file(manifest, text);
        for (const char* mode : {"--dry-run", ""}) {
            fs::remove(mac.log);
            const auto run = mac.run(tool, node, *mode ? Words{mode} : Words{});
            EXPECT_EQ(run.exit_status, c.status) << c.what << " " << mode << "\n" << run.err;
            if (c.status != 0) {
                EXPECT_EQ(run.err, c.err) << c.what << " " << mode;
                EXPECT_EQ(run.out, "") << c.what << " " << mode;
                continue;
            }
            const auto commands = *mode ? printed_commands(run.out) : mac.ran();
            const auto create =
                std::ranges::find_if(commands, [&](const Words& w) { return step(mac, w) == "create image"; });
            ASSERT_NE(create, commands.end()) << c.what << " " << mode;
            EXPECT_EQ(*create,
                      (Words{"hdiutil", "create", "-volname", c.volume, "-srcfolder", (mac.build / "image").string(),
                             "-fs", "HFS+", "-format", "UDZO", "-ov", (mac.build / c.dmg).string()}))
                << c.what << " " << mode;
        }
        if (c.status == 0) {
            EXPECT_TRUE(fs::exists(mac.build / "Orvane_0.2.4_arm64.release.txt")) << c.what;
        }
    }
}

}  // namespace
}  // namespace orvane
