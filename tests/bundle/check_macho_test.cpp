// scripts/check-macho, the release's check that every Mach-O file of the
// bundle is code it may carry, runs on each Mac the bundle claims and links
// only the system and the bundle, against real Mach-O files (macho_fixtures.hpp)
// laid out as a bundle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macho_fixtures.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace bundle_tests;
namespace fs = std::filesystem;

test_support::Outcome check_macho(const std::vector<std::string>& args) {
    const std::string script = ORVANE_SOURCE_DIR "/scripts/check-macho";
    std::vector<std::string> argv = {script};
    argv.insert(argv.end(), args.begin(), args.end());
    auto outcome = test_support::run_process({.program = script, .argv = argv, .env = sys::current_environment()});
    if (!outcome) {
        ADD_FAILURE() << "check-macho did not start: " << outcome.error();
        return {};
    }
    return *outcome;
}

std::vector<std::string> words(const fs::path& bundle, const std::string& minimum, const std::vector<fs::path>& files) {
    std::vector<std::string> args = {bundle.string(), minimum};
    for (const fs::path& file : files) args.push_back(file.string());
    return args;
}

// A bundle holding an arm64 runtime and an addon with its own library, as
// Contents/Resources/cli-runtime/dist/node_modules/<addon> would.
struct Bundle {
    explicit Bundle(const fs::path& at) : root(at / "Orvane.app"), fixtures(at / "fixtures") {}

    // `file` copied to `place` (below the bundle); its path there.
    fs::path put(const std::string& place, const fs::path& file) const {
        const fs::path to = root / place;
        fs::create_directories(to.parent_path());
        fs::copy_file(file, to, fs::copy_options::overwrite_existing);
        return to;
    }
    fs::path put(const std::string& place, const MachO& file) {
        return put(place, fixtures.make(std::to_string(made++) + ".macho", file));
    }

    fs::path root;
    MachOFixtures fixtures;
    int made = 0;
};

constexpr const char* kAddon = "Contents/Resources/cli-runtime/dist/node_modules/img/build/Release/img.node";
constexpr const char* kAddonLibrary = "Contents/Resources/cli-runtime/dist/node_modules/img/vendor/lib/libimg.1.dylib";

TEST(CheckMacho, AcceptsArm64CodeForTheClaimedMacosOrOlderLinkingOnlyTheSystemAndTheBundle) {
    test_support::ScratchDir scratch;
    Bundle bundle(scratch.path());
    MachOFixtures& fixtures = bundle.fixtures;
    const std::vector<fs::path> files = {
        bundle.put("Contents/Resources/a/addon-12.0.dylib", fixtures.arm64_library("12.0")),
        bundle.put("Contents/MacOS/orvane-sidecar",
                   MachO{}
                       .of_type(FileType::execute)
                       .linking({"/usr/lib/libSystem.B.dylib", "/usr/lib/libc++.1.dylib",
                                 "/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation",
                                 "@executable_path/../Frameworks/libuv.1.dylib"})),
        bundle.put("Contents/Frameworks/libuv.1.dylib", fixtures.arm64_library("12.0")),
        // Older still, though its minor number is larger.
        bundle.put("Contents/Resources/a/addon-11.7.dylib", fixtures.arm64_library("11.7")),
        bundle.put("Contents/Resources/a/universal.dylib", fixtures.universal_library("12.0")),
        bundle.put("Contents/Resources/a/version-min.dylib", fixtures.arm64_version_min_library("11.0")),
        // A loadable bundle (a native addon) with its library by @rpath, the
        // run path leading beside it; the library by @loader_path, and by
        // @executable_path as the runtime loads it.
        bundle.put(kAddon, MachO{}
                               .of_type(FileType::bundle)
                               .linking({"/usr/lib/libSystem.B.dylib", "@rpath/libimg.1.dylib"})
                               .with_rpaths({"/usr/local/lib", "@loader_path/../../vendor/lib"})),
        bundle.put(kAddonLibrary, MachO{}.linking({"@loader_path/../../../../../../../Frameworks/libuv.1.dylib",
                                                   "@executable_path/../Frameworks/libuv.1.dylib"})),
        // A Swift library's run path into the system.
        bundle.put("Contents/Resources/a/swift.dylib",
                   MachO{}.linking({"@rpath/libswiftCore.dylib"}).with_rpaths({"/usr/lib/swift"})),
    };
    const auto run = check_macho(words(bundle.root, "12.0", files));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "check-macho: each of the 9 files is arm64 code for macOS 12.0 or older, linking only the system and "
              "the bundle\n");

    // The claimed version itself is no more than it claims.
    const auto at_13_5 = check_macho(
        words(bundle.root, "13.5", {bundle.put("Contents/Resources/13.5.dylib", fixtures.arm64_library("13.5"))}));
    EXPECT_EQ(at_13_5.exit_status, 0) << at_13_5.err;
}

// Each refused file stops the check with one line naming it, what was found
// and what to do.
TEST(CheckMacho, RefusesCodeThatDoesNotRunOnEveryClaimedMacOrIsNoCode) {
    test_support::ScratchDir scratch;
    Bundle bundle(scratch.path());
    MachOFixtures& fixtures = bundle.fixtures;
    const fs::path script = scratch / "node";
    test_support::write_file(script, "#!/bin/sh\nexec node \"$@\"\n", true);
    const std::string too_new =
        ", above the bundle's LSMinimumSystemVersion 12.0: use a build of it for macOS 12.0 or older, or raise "
        "minimumSystemVersion in desktop/manifest.json";
    const struct {
        fs::path file;
        std::string found;
    } cases[] = {
        {fixtures.arm64_library("13.5"), "needs macOS 13.5 (LC_BUILD_VERSION minos)" + too_new},
        {fixtures.arm64_executable("13.5"), "needs macOS 13.5 (LC_BUILD_VERSION minos)" + too_new},
        {fixtures.arm64_library("12.1"), "needs macOS 12.1 (LC_BUILD_VERSION minos)" + too_new},
        {fixtures.x86_64_library(), "no arm64 code (architectures: x86_64): use an arm64 or universal build of it"},
        {fixtures.universal_library("13.5"), "needs macOS 13.5 (LC_BUILD_VERSION minos)" + too_new},
        {fixtures.arm64_version_min_library("13.5"), "needs macOS 13.5 (LC_VERSION_MIN_MACOSX)" + too_new},
        {fixtures.ios_library(),
         "its arm64 code states no minimum macOS, only: LC_BUILD_VERSION for ios 15.0: use a build of it for macOS"},
        {fixtures.make("none.dylib", MachO{}.for_macos("")),
         "its arm64 code states no minimum macOS (no LC_BUILD_VERSION, no LC_VERSION_MIN_MACOSX): build it for "
         "macOS with a deployment target of 12.0 or older"},
        // What a build leaves beside an addon, told by the header's file type,
        // also in one slice of a universal file.
        {fixtures.make("addon.o", MachO{}.of_type(FileType::object)),
         "an object file (MH_OBJECT), left over from a build, not code that runs: remove it from the tool's folder "
         "(a release carries no object files)"},
        {fixtures.universal("universal-object.node",
                            {fixtures.x86_64_library(), fixtures.make("arm64.o", MachO{}.of_type(FileType::object))}),
         "an object file (MH_OBJECT), left over from a build, not code that runs: remove it from the tool's folder "
         "(a release carries no object files)"},
        {fixtures.make("addon.node.dSYM-dwarf", MachO{}.of_type(FileType::dsym)),
         "debug symbols (MH_DSYM), not code that runs: remove it from the tool's folder (a release carries no "
         "debug symbols)"},
        {script, "not a Mach-O file"},
        {scratch / "absent", "no such file"},
    };
    for (const auto& c : cases) {
        // After an accepted file, before another refused one: the first refused is named.
        const fs::path accepted = bundle.put("Contents/Resources/a/12.0.dylib", fixtures.arm64_library("12.0"));
        const fs::path refused =
            fs::exists(c.file) ? bundle.put("Contents/Resources/a/" + c.file.filename().string(), c.file) : c.file;
        const fs::path after = bundle.put("Contents/Resources/a/x86_64.dylib", fixtures.x86_64_library());
        const auto run = check_macho(words(bundle.root, "12.0", {accepted, refused, after}));
        EXPECT_EQ(run.exit_status, 1) << c.file;
        EXPECT_EQ(run.err, "check-macho: " + refused.string() + ": " + c.found + "\n");
        EXPECT_EQ(run.out, "") << c.file;
    }
}

// A library is found as dyld finds it, and refused unless it lies in the
// system or in the bundle; the line names the file and the library.
TEST(CheckMacho, RefusesLinkedLibrariesOutsideTheSystemAndTheBundle) {
    test_support::ScratchDir scratch;
    Bundle bundle(scratch.path());
    // Beside the bundle, as on the building Mac: there, but not in the bundle.
    const fs::path outside = bundle.put("../outside/libimg.1.dylib", bundle.fixtures.arm64_library("12.0"));
    ASSERT_TRUE(fs::exists(outside));
    bundle.put(kAddonLibrary, bundle.fixtures.arm64_library("12.0"));
    bundle.put("libimg.1.dylib", bundle.fixtures.arm64_library("12.0"));
    const std::string carry =
        "carry the library in the bundle and link it by @rpath or @loader_path (install_name_tool -change), or "
        "build without it";
    const struct {
        std::string what;
        MachO file;
        std::string found;  // after "links "
    } cases[] = {
        {"a library of Homebrew's",
         MachO{}.of_type(FileType::bundle).linking({"/usr/lib/libSystem.B.dylib", "/opt/homebrew/lib/libfoo.1.dylib"}),
         "/opt/homebrew/lib/libfoo.1.dylib, outside the bundle and the system (/usr/lib, /System/Library), missing on "
         "the Macs it ships to: " +
             carry},
        {"a run path out of the bundle",
         MachO{}
             .of_type(FileType::bundle)
             .linking({"@rpath/libimg.1.dylib"})
             .with_rpaths({"@loader_path/../../../../../../../../../outside"}),
         "@rpath/libimg.1.dylib, which its run paths (@loader_path/../../../../../../../../../outside) resolve to no "
         "file inside the bundle: put the library where a run path leads, or give the file a run path to it "
         "(install_name_tool -add_rpath @loader_path/...)"},
        // dist lies eight folders below the bundle's: nine climb out of it,
        // and back into another Contents than the bundle's.
        {"a run path through the bundle's parent",
         MachO{}
             .of_type(FileType::bundle)
             .linking({"@rpath/libimg.1.dylib"})
             .with_rpaths({"@loader_path/../../../../../../../../../Contents/Resources/cli-runtime/dist/node_modules/"
                           "img/vendor/lib"}),
         "@rpath/libimg.1.dylib, which its run paths (@loader_path/../../../../../../../../../Contents/Resources/"
         "cli-runtime/dist/node_modules/img/vendor/lib) resolve to no file inside the bundle: put the library where "
         "a run path leads, or give the file a run path to it (install_name_tool -add_rpath @loader_path/...)"},
        {"a library at the bundle's top, outside Contents",
         MachO{}.of_type(FileType::bundle).linking({"@loader_path/../../../../../../../../libimg.1.dylib"}),
         "@loader_path/../../../../../../../../libimg.1.dylib, which leads to no file inside the bundle: put the "
         "library there, or link the one the bundle carries (install_name_tool -change)"},
        {"a run path to a folder without the library",
         MachO{}.of_type(FileType::bundle).linking({"@rpath/libimg.1.dylib"}).with_rpaths({"@loader_path", "/opt/lib"}),
         "@rpath/libimg.1.dylib, which its run paths (@loader_path, /opt/lib) resolve to no file inside the bundle: "
         "put the library where a run path leads, or give the file a run path to it (install_name_tool -add_rpath "
         "@loader_path/...)"},
        {"no run path at all", MachO{}.of_type(FileType::bundle).linking({"@rpath/libimg.1.dylib"}),
         "@rpath/libimg.1.dylib, which its run paths (none) resolve to no file inside the bundle: put the library "
         "where a run path leads, or give the file a run path to it (install_name_tool -add_rpath @loader_path/...)"},
        {"a loader path to no file", MachO{}.of_type(FileType::bundle).linking({"@loader_path/libimg.1.dylib"}),
         "@loader_path/libimg.1.dylib, which leads to no file inside the bundle: put the library there, or link the "
         "one the bundle carries (install_name_tool -change)"},
        {"an addon's executable path, which is the runtime's folder",
         MachO{}.of_type(FileType::bundle).linking({"@executable_path/../../vendor/lib/libimg.1.dylib"}),
         "@executable_path/../../vendor/lib/libimg.1.dylib, which leads to no file inside the bundle "
         "(@executable_path is Contents/MacOS): put the library there, or link it by @loader_path (install_name_tool "
         "-change)"},
        {"a relative path", MachO{}.of_type(FileType::bundle).linking({"libimg.1.dylib"}),
         "libimg.1.dylib, a path relative to whatever folder the app starts in: link it by @rpath or @loader_path "
         "(install_name_tool -change)"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const fs::path addon = bundle.put(kAddon, c.file);
        const auto run = check_macho(words(bundle.root, "12.0", {addon}));
        EXPECT_EQ(run.exit_status, 1) << c.what;
        EXPECT_EQ(run.err, "check-macho: " + addon.string() + ": links " + c.found + "\n") << c.what;
    }
}

// Before staging, the inputs are checked where the bundle will hold them:
// a library is looked for at its place in the bundle, in the folder staged
// there, not beside the input folder on this disk.
TEST(CheckMacho, ResolvesTheInputsOfABundleNotYetStagedAtTheirPlaces) {
    test_support::ScratchDir scratch;
    MachOFixtures fixtures(scratch / "fixtures");
    const fs::path dist = scratch / "tool/dist", node = scratch / "node-arm64/bin/node";
    const auto put = [](const fs::path& to, const fs::path& file) {
        fs::create_directories(to.parent_path());
        fs::copy_file(file, to);
        return to;
    };
    put(node, fixtures.arm64_executable("12.0"));
    const fs::path addon =
        put(dist / "node_modules/img/img.node",
            fixtures.make("addon.node", MachO{}
                                            .of_type(FileType::bundle)
                                            .linking({"@rpath/libimg.1.dylib", "@executable_path/orvane-sidecar"})
                                            .with_rpaths({"@loader_path/vendor"})));
    put(dist / "node_modules/img/vendor/libimg.1.dylib", fixtures.arm64_library("12.0"));
    // Beside dist on this disk, outside what the bundle will hold.
    const fs::path stray =
        put(dist / "node_modules/stray.node",
            fixtures.make("stray.node",
                          MachO{}.of_type(FileType::bundle).linking({"@loader_path/../../lib/libimg.1.dylib"})));
    put(scratch / "tool/lib/libimg.1.dylib", fixtures.arm64_library("12.0"));

    const fs::path bundle = scratch / "build/Orvane.app";  // not there yet
    const std::vector<std::string> from = {"--from", "Contents/Resources/cli-runtime/dist=" + dist.string(), "--from",
                                           "Contents/MacOS/orvane-sidecar=" + node.string()};
    auto args = from;
    for (const std::string& word : words(bundle, "12.0", {node, addon})) args.push_back(word);
    const auto accepted = check_macho(args);
    EXPECT_EQ(accepted.exit_status, 0) << accepted.err;

    args = from;
    for (const std::string& word : words(bundle, "12.0", {addon, stray})) args.push_back(word);
    const auto refused = check_macho(args);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, "check-macho: " + stray.string() +
                               ": links @loader_path/../../lib/libimg.1.dylib, which leads to no file inside the "
                               "bundle: put the library there, or link the one the bundle carries (install_name_tool "
                               "-change)\n");

    // A file neither in the bundle nor in a folder staged into it.
    args = from;
    for (const std::string& word : words(bundle, "12.0", {scratch / "tool/lib/libimg.1.dylib"})) args.push_back(word);
    const auto elsewhere = check_macho(args);
    EXPECT_EQ(elsewhere.exit_status, 1);
    EXPECT_EQ(elsewhere.err, "check-macho: " + (scratch / "tool/lib/libimg.1.dylib").string() +
                                 ": lies neither in the bundle " + bundle.string() +
                                 " nor in a folder staged into it\n");
}

TEST(CheckMacho, RefusesAMinimumThatIsNoVersion) {
    const auto run = check_macho({"/b/Orvane.app", "<ORVANE_MIN>", ORVANE_SOURCE_DIR "/scripts/check-macho"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "check-macho: the minimum macOS is no version: <ORVANE_MIN>\n");
}

}  // namespace
}  // namespace orvane
