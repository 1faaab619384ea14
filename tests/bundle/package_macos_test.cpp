// scripts/package-macos: what it refuses, the commands it prints with
// --dry-run, and the release configuration it starts with. (Runs through
// stand-ins of the Mac's tools: package_macos_run_test.cpp.)
#include "package_macos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace bundle_tests;

// Compares the printed commands by position: commands[0] is the input check, 1 to 3 the identity
// and tool versions, 4 the configure, 5 the build, 6 the staging, and from 7 on each word must
// match the `expected` list. A step added, dropped or moved in the script therefore has to be
// changed here too.
TEST(PackageMacos, DryRunChecksTheInputsThenSignsInsideOutPacksNotarizesAndChecksTheMountedApp) {
    test_support::ScratchDir scratch;
    const ReleaseInputs inputs(scratch.path());
    const FakeTool& tool = inputs.tool;
    const std::string node = inputs.node.string();
    const auto run = package_macos(ORVANE_SOURCE_DIR, tool, node, {"--dry-run"});
    // Fatal, since after a refusal there is no complete list of commands to parse and index.
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The five are the runtime and four Mach-O files in the tool's folders: db.node, vector.dylib,
    // fsevents.node and esbuild. The exact match also means the script prints no warning of its
    // own on stderr.
    EXPECT_EQ(run.err,
              "check-macho: each of the 5 files is arm64 code for macOS 12.0 or older, linking only the system and "
              "the bundle\n");
    const auto commands = printed_commands(run.out);

    const std::string image = ORVANE_SOURCE_DIR "/build/macos/image";
    const std::string bundle = image + "/Orvane.app";
    const std::string resources = bundle + "/Contents/Resources/";
    const std::string macos = bundle + "/Contents/MacOS/";
    const std::string dmg = ORVANE_SOURCE_DIR "/build/macos/Orvane_0.2.3_arm64.dmg";
    const std::string mounted = ORVANE_SOURCE_DIR "/build/macos/mounted";
    // Both end in a slash so that the relative paths below can be appended directly.
    const std::string dist = tool.dist.string() + "/", pglite = tool.pglite.string() + "/";

    // 1. Before anything is built, the inputs where the bundle will hold
    // them: the runtime and every Mach-O file of the tool's folders, by its
    // first bytes and whatever its name, deepest first across both folders.
    ASSERT_GE(commands.size(), 8u) << run.out;
    // Each --from pairs a place in the bundle with the folder or file that will fill it, so files
    // are read where they lie now but judged as if already staged. Depth is what orders them:
    // db.node lies four folders down in its tool folder, vector.dylib three, fsevents.node one and
    // esbuild none, so the pglite file comes between two of dist.
    EXPECT_EQ(
        commands[0],
        (Words{ORVANE_SOURCE_DIR "/scripts/check-macho", "--from",
               "Contents/Resources/cli-runtime/dist=" + tool.dist.string(), "--from",
               "Contents/Resources/pglite=" + tool.pglite.string(), "--from", "Contents/MacOS/orvane-sidecar=" + node,
               bundle, "12.0", node, dist + "node_modules/better-db/build/Release/db.node",
               pglite + "lib/postgresql/ext/vector.dylib", dist + "vendor/fsevents.node", dist + "esbuild"}));
    // 2. The identity, and the tools that build, for the record.
    EXPECT_EQ(commands[1], (Words{"security", "find-identity", "-v", "-p", "codesigning"}));
    EXPECT_EQ(commands[2], (Words{"xcodebuild", "-version"}));
    EXPECT_EQ(commands[3], (Words{"xcrun", "--show-sdk-version"}));
    // 3., 4. The build (its minimum macOS the build's own, from the manifest),
    // the staging of the tool's folders.
    for (const std::string& word : {std::string("-DCMAKE_OSX_ARCHITECTURES=arm64"),
                                    std::string("-DCMAKE_BUILD_TYPE=Release"), "-DORVANE_MACOS_NODE=" + node}) {
        // The configure is searched for the words that matter instead of being compared whole, so
        // other options may be added to it without touching this test.
        EXPECT_TRUE(holds(commands[4], word)) << word << " missing from " << run.out;
    }
    // A deployment target passed here would override the one the build takes from the manifest;
    // ReleaseConfigureNeedsNoNodeOnTheSearchPath checks that the value still arrives in CMake's
    // cache.
    for (const std::string& word : commands[4]) EXPECT_FALSE(word.starts_with("-DCMAKE_OSX_DEPLOYMENT_TARGET")) << word;
    EXPECT_EQ(commands[5], (Words{"cmake", "--build", ORVANE_SOURCE_DIR "/build/macos", "--target", "orvane-desktop",
                                  "orvane-cli"}));
    for (const std::string& word :
         {"-DRUNTIME=" + node, std::string("-DLINK_RUNTIME=OFF"), "-DCLI_DIST=" + tool.dist.string(),
          "-DPGLITE_DIR=" + tool.pglite.string(), std::string("-DBINARIES=" ORVANE_SOURCE_DIR "/desktop/binaries"),
          std::string(ORVANE_SOURCE_DIR "/cmake/stage_bundle.cmake"), "-DBUNDLE=" + bundle}) {
        // As with the configure, presence is checked and not order. The folders handed to the
        // staging must be the same ones the input check read, or other files would ship than were
        // checked.
        EXPECT_TRUE(holds(commands[6], word)) << word << " missing from " << run.out;
    }

    // Shared start of the signing commands for the single files and the bundle. The runtime option
    // turns on the hardened runtime and --timestamp asks for a secure timestamp, both of which
    // notarization requires; --force replaces a signature a file already carries.
    const Words sign = {"codesign", "--force", "--sign", kIdentity, "--timestamp", "--options", "runtime"};
    // Every Mach-O file under Contents but the main executable, deepest
    // first, each under an identifier below the bundle's.
    const std::vector<std::pair<std::string, std::string>> code = {
        {resources + "cli-runtime/dist/node_modules/better-db/build/Release/db.node",
         "com.quendal.desktop.cli-runtime.dist.node-modules.better-db.build.Release.db.node"},
        {resources + "pglite/lib/postgresql/ext/vector.dylib",
         "com.quendal.desktop.pglite.lib.postgresql.ext.vector.dylib"},
        {resources + "cli-runtime/dist/vendor/fsevents.node",
         "com.quendal.desktop.cli-runtime.dist.vendor.fsevents.node"},
        {resources + "cli-runtime/dist/esbuild", "com.quendal.desktop.cli-runtime.dist.esbuild"},
        {macos + "orvane-cli", "com.quendal.desktop.orvane-cli"},
        {macos + "orvane-guard", "com.quendal.desktop.orvane-guard"},
        {macos + "orvane-sidecar", "com.quendal.desktop.orvane-sidecar"},
    };
    // The second check reads the staged bundle itself, so it has no --from words and its paths all
    // lie inside the bundle.
    Words checked = {ORVANE_SOURCE_DIR "/scripts/check-macho", bundle, "12.0"};
    // Keeps the signing order, then the main executable comes last: seven files and orvane-desktop
    // make eight. Three of them (orvane-cli, orvane-guard and orvane-desktop) exist only after the
    // build, so the input check could not cover them.
    for (const auto& [path, id] : code) checked.push_back(path);
    checked.push_back(macos + "orvane-desktop");
    std::vector<Words> expected = {
        // 5., 6. Before any signature: every Mach-O file the bundle will
        // hold, for the macOS its Info.plist claims; then no extended attribute left.
        checked,
        {"xattr", "-cr", bundle},
    };
    // 7. The runtime alone with entitlements.
    for (const auto& [path, id] : code) {
        // The identifier is the path below Contents/Resources or Contents/MacOS with slashes
        // turned into dots and underscores into hyphens:
        // cli-runtime/dist/node_modules/better-db/... becomes
        // cli-runtime.dist.node-modules.better-db... after the bundle's own identifier. The suffix
        // test matches just one entry of `code`, so the other six are expected without
        // entitlements.
        expected.push_back(path.ends_with("/orvane-sidecar")
                               ? joined(sign, {"--identifier", id, "--entitlements",
                                               ORVANE_SOURCE_DIR "/desktop/entitlements-sidecar.plist", path})
                               : joined(sign, {"--identifier", id, path}));
    }
    // 8. The bundle, through orvane-desktop, with none; its signature, then
    // each signed file's on its own.
    expected.push_back(joined(sign, {bundle}));
    // The deep check walks the nested code from the bundle; the loop below then names each file,
    // so a failure points at one path.
    expected.push_back({"codesign", "--verify", "--strict", "--deep", kRequirement, bundle});
    for (const auto& [path, id] : code) {
        // Two commands for each file, kept together: the first verifies the signature against the
        // requirement, the second prints its details.
        expected.push_back({"codesign", "--verify", "--strict", kRequirement, path});
        expected.push_back({"codesign", "-dvvv", path});
    }
    expected.push_back({"codesign", "--verify", "--strict", kRequirement, bundle});
    expected.push_back({"codesign", "-dvvv", bundle});
    // The order here is a chain. Stapling needs the ticket that exists only once notarytool, made
    // to wait by --wait, has its result; the image is assessed after it is stapled; and the detach
    // comes last because the three commands before it read the mounted app.
    const std::vector<Words> rest = {
        // 9. The image from a folder holding the bundle and a link to /Applications.
        {"ln", "-s", "/Applications", image + "/Applications"},
        {"hdiutil", "create", "-volname", "Orvane 0.2.3", "-srcfolder", image, "-fs", "HFS+", "-format", "UDZO", "-ov",
         dmg},
        // The image signed before it is submitted, with the keychain profile alone.
        {"codesign", "--force", "--sign", kIdentity, "--timestamp", dmg},
        // 10., 11.
        {"xcrun", "notarytool", "submit", dmg, "--keychain-profile", "orvane-notary", "--wait", "--output-format",
         "json"},
        {"xcrun", "stapler", "staple", dmg},
        {"xcrun", "stapler", "validate", dmg},
        {"spctl", "-a", "-t", "open", "--context", "context:primary-signature", "-v", dmg},
        // 12. The app inside the image, attached read-only as a user attaches
        // it; its start with nothing of the caller's environment.
        {"hdiutil", "attach", "-nobrowse", "-readonly", "-mountpoint", mounted, dmg},
        {"codesign", "--verify", "--deep", "--strict", kRequirement, mounted + "/Orvane.app"},
        {"spctl", "-a", "-t", "exec", "-vv", mounted + "/Orvane.app"},
        {"env", "-i", "HOME=" ORVANE_SOURCE_DIR "/build/macos/start-check-home", "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
         mounted + "/Orvane.app/Contents/MacOS/orvane-cli", "--version"},
        {"hdiutil", "detach", mounted},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    // With seven signed files `expected` holds 39 commands: 2 before signing, 7 signatures, 1 for
    // the bundle, 1 deep check, 14 for the files, 2 for the bundle again and 12 in `rest`. With
    // the first 7 that makes 46. Fatal, because the loop below indexes `commands` by this count.
    ASSERT_EQ(commands.size(), 7 + expected.size()) << run.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The message counts from one: i = 0 compares commands[7], which is reported as command 8.
        EXPECT_EQ(commands[7 + i], expected[i]) << "command " << 8 + i << " of\n" << run.out;
    }
    for (const Words& command : commands) {
        EXPECT_FALSE(holds(command, "--team-id")) << "notarytool takes the keychain profile alone:\n" << run.out;
    }
}

// The dry run runs the checks that only read the inputs, so on any machine it
// says whether a release would be refused: the runtime and the tool's Mach-O
// files, where the bundle will hold them. It prints that check, one line
// from it, and nothing after.
TEST(PackageMacos, DryRunRefusesWhatAReleaseWouldRefuse) {
    test_support::ScratchDir scratch;
    const std::string addon = "node_modules/better-db/build/Release/db.node";
    // Each case spoils one thing and leaves the rest acceptable, so the message can be matched
    // whole. In the run path case the addon's folder lies eight folders below Orvane.app
    // (Contents, Resources, cli-runtime, dist, node_modules, better-db, build, Release), so nine
    // steps up lead beside the bundle and not into it.
    const struct {
        std::string what;
        MachO runtime;               // the runtime
        std::optional<MachO> code;   // put at `place` in the tool's folder
        std::string place;           // below ORVANE_CLI_DIST
        std::string refused, found;  // "@node", "@dist/...": the file named; what was found
    } cases[] = {
        {"a runtime for macOS 13.5",
         MachO{}.of_type(FileType::execute).for_macos("13.5"),
         {},
         "",
         "@node",
         "needs macOS 13.5 (LC_BUILD_VERSION minos), above the bundle's LSMinimumSystemVersion 12.0: use a build of "
         "it for macOS 12.0 or older, or raise minimumSystemVersion in desktop/manifest.json"},
        {"an x86_64 runtime",
         MachO{}.for_arch(Arch::x86_64).of_type(FileType::execute),
         {},
         "",
         "@node",
         "no arm64 code (architectures: x86_64): use an arm64 or universal build of it"},
        {"an addon linking Homebrew's library", MachO{}.of_type(FileType::execute),
         MachO{}.of_type(FileType::bundle).linking({"/usr/lib/libSystem.B.dylib", "/opt/homebrew/lib/libfoo.1.dylib"}),
         addon, "@dist/" + addon,
         "links /opt/homebrew/lib/libfoo.1.dylib, outside the bundle and the system (/usr/lib, /System/Library), "
         "missing on the Macs it ships to: carry the library in the bundle and link it by @rpath or @loader_path "
         "(install_name_tool -change), or build without it"},
        {"an addon whose run path leads out of the bundle", MachO{}.of_type(FileType::execute),
         MachO{}
             .of_type(FileType::bundle)
             .linking({"@rpath/libfoo.1.dylib"})
             .with_rpaths({"@loader_path/../../../../../../../../../lib"}),
         addon, "@dist/" + addon,
         "links @rpath/libfoo.1.dylib, which its run paths (@loader_path/../../../../../../../../../lib) resolve to "
         "no file inside the bundle: put the library where a run path leads, or give the file a run path to it "
         "(install_name_tool -add_rpath @loader_path/...)"},
        {"an object file beside the addon", MachO{}.of_type(FileType::execute), MachO{}.of_type(FileType::object),
         "node_modules/better-db/build/Release/obj.target/db/src/db.o",
         "@dist/node_modules/better-db/build/Release/obj.target/db/src/db.o",
         "an object file (MH_OBJECT), left over from a build, not code that runs: remove it from the tool's folder "
         "(a release carries no object files)"},
        {"debug symbols loose in the folder", MachO{}.of_type(FileType::execute), MachO{}.of_type(FileType::dsym),
         "node_modules/better-db/build/Release/db.node.dwarf",
         "@dist/node_modules/better-db/build/Release/db.node.dwarf",
         "debug symbols (MH_DSYM), not code that runs: remove it from the tool's folder (a release carries no debug "
         "symbols)"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // A folder for each case, so that a file placed by one case cannot cause the refusal of
        // the next.
        ReleaseInputs inputs(scratch / ("case-" + std::to_string(i)));
        // This runtime, not inputs.node, is what the script is given below; the addon and object
        // file cases pass an acceptable one so that the refusal must come from the placed file.
        const fs::path node = inputs.fixtures.make("runtime", c.runtime);
        if (c.code) {
            MachOFixtures fixtures(scratch / ("case-" + std::to_string(i)) / "more");
            // The object file's place, obj.target/db/src, is a folder the tool does not otherwise
            // have, and copy_file does not create parents.
            fs::create_directories((inputs.tool.dist / c.place).parent_path());
            // Three cases are put where the tool already has its db.node or beside it; where the
            // name is taken, copy_file would fail without the overwrite option.
            fs::copy_file(fixtures.make("code", *c.code), inputs.tool.dist / c.place,
                          fs::copy_options::overwrite_existing);
        }
        const auto run = package_macos(ORVANE_SOURCE_DIR, inputs.tool, node.string(), {"--dry-run"});
        // Status 1 is the check's refusal of a file. The script's own refusals of its settings or
        // of the tool's folders, in the tests below, exit with 2.
        EXPECT_EQ(run.exit_status, 1) << c.what << "\n" << run.err;
        // substr(5) drops the five characters of "@dist" and keeps the slash:
        // "@dist/node_modules/x" becomes the dist folder's path followed by "/node_modules/x".
        std::string refused = c.refused == "@node" ? node.string() : inputs.tool.dist.string() + c.refused.substr(5);
        // Equality, not a search, so the spoiled file must be the one file complained of, in a
        // single line.
        EXPECT_EQ(run.err, "check-macho: " + refused + ": " + c.found + "\n") << c.what;
        const auto printed = printed_commands(run.out);
        // One command proves that the script stopped at the check. Fatal, since printed[0] is read
        // next.
        ASSERT_EQ(printed.size(), 1u) << c.what << "\n" << run.out;
        EXPECT_EQ(printed[0][0], ORVANE_SOURCE_DIR "/scripts/check-macho") << c.what;
        // The path in the message is also a word of the printed command: the refusal names the
        // file where it lies now, where it can be replaced, and not its future place in the
        // bundle.
        EXPECT_TRUE(holds(printed[0], refused)) << c.what;
    }
}

// The Mac release is configured with the arm64 runtime it carries, which need
// not be on (nor run on) the building machine: the configure package-macos
// runs succeeds with no node on the search path, and stages that runtime.
TEST(PackageMacos, ReleaseConfigureNeedsNoNodeOnTheSearchPath) {
    test_support::ScratchDir scratch;
    const ReleaseInputs inputs(scratch.path());
    const fs::path node = inputs.node;
    const auto dry = package_macos(ORVANE_SOURCE_DIR, inputs.tool, node.string(), {"--dry-run"});
    ASSERT_EQ(dry.exit_status, 0) << dry.err;
    const auto printed = printed_commands(dry.out);
    // Found by its first two words and not by its position, so steps added before it do not matter
    // here; the later "cmake --build" does not match. The size test keeps c[1] within range for a
    // command of one word.
    const auto configure_at =
        std::ranges::find_if(printed, [](const Words& c) { return c.size() > 1 && c[0] == "cmake" && c[1] == "-S"; });
    ASSERT_NE(configure_at, printed.end()) << dry.out;
    const Words configure = *configure_at;
    // The loop below redirects the build by replacing the word after -B. Without that word the
    // configure would write into the source folder's own build/macos.
    ASSERT_TRUE(holds(configure, "-B")) << dry.out;

    // The search path, each of its programs linked into one folder, but node.
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    std::istringstream search_path(std::getenv("PATH"));
    for (std::string dir; std::getline(search_path, dir, ':');) {
        std::error_code ec;
        // With the error code given, a folder on the search path that is missing or unreadable
        // yields an empty range instead of an exception.
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            // A name already linked is skipped, so the first folder on the search path wins, just
            // as in a normal lookup, and create_symlink does not fail on a name that is taken.
            if (name == "node" || name == "nodejs" || fs::exists(bin / name) || fs::is_directory(entry.path()))
                continue;
            fs::create_symlink(entry.path(), bin / name);
        }
    }
    // The runs below start this very link, so the building machine must have cmake on its search
    // path.
    ASSERT_TRUE(fs::exists(bin / "cmake"));

    // The second case is the control: it differs from the first by one missing option and must
    // fail, which shows that the first did not succeed through a node found by accident.
    const struct {
        const char* what;
        bool with_runtime;
    } cases[] = {{"as package-macos runs it", true}, {"without ORVANE_MACOS_NODE", false}};
    for (const auto& c : cases) {
        // Separate build folders, because a CMakeCache.txt left by the first case would supply
        // ORVANE_MACOS_NODE to the second.
        const fs::path build = scratch / (c.with_runtime ? "build-with" : "build-without");
        // CMake's own list of system folders (/usr/bin, ...) is left out, so
        // the search path is the only place a node could be found.
        Words argv = {configure[0], "-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF"};
        // Starts at 1, as configure[0] is already in `argv` in front of the added option.
        for (std::size_t i = 1; i < configure.size(); ++i) {
            if (!c.with_runtime && configure[i].starts_with("-DORVANE_MACOS_NODE=")) continue;
            argv.push_back(configure[i]);
            // The -B has just been copied; the scratch folder takes the place of the word after
            // it, and the extra ++i skips that word. So "-B", ".../build/macos" becomes "-B",
            // ".../build-with". This relies on the script printing -B and its folder as two words.
            if (configure[i] == "-B") {  // into the scratch folder
                argv.push_back(build.string());
                ++i;
            }
        }
        const auto run = test_support::run_process(
            {.program = (bin / "cmake").string(), .argv = argv, .env = environment_with({"PATH=" + bin.string()})});
        // Tells a process that could not be started from one that ran and failed; the exit status
        // is judged for each case below.
        ASSERT_TRUE(run.has_value()) << run.error();
        if (c.with_runtime) {
            EXPECT_EQ(run->exit_status, 0) << c.what << "\n" << run->out << run->err;
            const std::string cache = read_text(build / "CMakeCache.txt");
            // The newline ends the match, so the cached value must be this path and nothing
            // longer.
            EXPECT_NE(cache.find("ORVANE_MACOS_NODE:FILEPATH=" + node.string() + "\n"), std::string::npos) << c.what;
            // The minimum macOS, from the manifest.
            EXPECT_NE(cache.find("\nCMAKE_OSX_DEPLOYMENT_TARGET:STRING=12.0\n"), std::string::npos) << c.what;
            // find_program leaves a cache entry even when it finds nothing, so the absence of the
            // entry shows that no search for node was made. The name is not a part of
            // ORVANE_MACOS_NODE, so the entry checked above cannot match here.
            EXPECT_EQ(cache.find("ORVANE_NODE:FILEPATH="), std::string::npos) << c.what;
            // The staging command in the generated build must pass on the given runtime; the space
            // after the path keeps a longer path from matching.
            EXPECT_NE(read_text(build / "build.ninja").find("-DRUNTIME=" + node.string() + " "), std::string::npos)
                << c.what;
        } else {
            // The same search path fails without it: node is really not on it.
            EXPECT_NE(run->exit_status, 0) << c.what;
            // Checks the reason as well as the failure: a configure that broke over something
            // else, such as a missing compiler, would prove nothing about node.
            EXPECT_NE(run->err.find("Could not find ORVANE_NODE using the following names: node"), std::string::npos)
                << c.what << "\n"
                << run->err;
        }
    }
}

TEST(PackageMacos, RefusesToRunWithoutItsSettings) {
    // env -u removes the variable even if the caller has it set. The exit status is echoed after
    // the script because the output is all this helper returns, and stderr is joined in so that
    // the message can be seen.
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
    const fs::path no_package = scratch / "no-package/dist", no_version = scratch / "no-version/dist";
    // Each folder needs an index.js, or it would be refused for the lack of that before its
    // version is looked at.
    test_support::write_file(no_package / "index.js", "");
    test_support::write_file(no_version / "index.js", "");
    // Lies beside dist and not in it, one of the two places the script looks. The path passes
    // through dist, so it is written after index.js, which needs that folder. The version is
    // present but empty, which must count as none.
    test_support::write_file(no_version / "../package.json", "{\"name\": \"@quendal/cli\", \"version\": \"\"}\n");
    // The leading space lets these pieces be joined one after another behind the signing settings.
    const std::string dist = " ORVANE_CLI_DIST=" + in_quotes(tool.dist);
    const std::string pglite = " ORVANE_PGLITE_DIR=" + in_quotes(tool.pglite);
    // A message is matched as the start of stderr: those ending in a colon and a space leave out
    // the path that follows, while those ending in a newline fix the whole line.
    const struct {
        std::string settings;
        std::string message;
    } cases[] = {
        {pglite, "package-macos: set ORVANE_CLI_DIST to the command-line tool's built folder"},
        {dist, "package-macos: set ORVANE_PGLITE_DIR to the command-line tool's database assets folder"},
        {" ORVANE_CLI_DIST=" + in_quotes(scratch / "absent") + pglite,
         "package-macos: ORVANE_CLI_DIST names no folder: "},
        {" ORVANE_CLI_DIST=" + in_quotes(tool.pglite) + pglite, "package-macos: ORVANE_CLI_DIST holds no index.js: "},
        // The version orvane-cli --version must print on the attached image.
        {" ORVANE_CLI_DIST=" + in_quotes(no_package) + pglite,
         "package-macos: ORVANE_CLI_DIST has no package.json in it or beside it, so the tool's version, which "
         "orvane-cli --version must print, is unknown: "},
        {" ORVANE_CLI_DIST=" + in_quotes(no_version) + pglite,
         "package-macos: the tool's package.json states no version: "},
        {dist + pglite, "package-macos: ORVANE_MACOS_NODE names no file: /opt/node-arm64/bin/node\n"},
        {dist + " ORVANE_PGLITE_DIR=" + in_quotes(tool.dist / "index.js"),
         "package-macos: ORVANE_PGLITE_DIR names no folder: "},
        {" ORVANE_CLI_DIST=" ORVANE_SOURCE_DIR "/standin/cli-runtime/dist" + pglite,
         "package-macos: ORVANE_CLI_DIST names the stand-in (" ORVANE_SOURCE_DIR "/standin/cli-runtime/dist); "
         "a release carries the real command-line tool\n"},
        {" ORVANE_CLI_DIST=" + in_quotes(copied_standin) + pglite, "package-macos: ORVANE_CLI_DIST names the stand-in"},
        {dist + " ORVANE_PGLITE_DIR=" ORVANE_SOURCE_DIR "/standin/pglite",
         "package-macos: ORVANE_PGLITE_DIR names the stand-in"},
    };
    for (const auto& c : cases) {
        for (const char* mode : {" --dry-run", ""}) {
            // Both folders are first removed from the environment and then set by the case, so a
            // case that leaves one out cannot inherit it from the caller.
            const std::string command = "env -u ORVANE_CLI_DIST -u ORVANE_PGLITE_DIR " + std::string(kSigningSettings) +
                                        c.settings + " " ORVANE_SOURCE_DIR "/scripts/package-macos" + mode;
            const std::string out = test_support::command_output(command + " 2>/dev/null");
            // The order of the redirections matters: stderr is sent to the captured output first
            // and stdout is discarded after, so stderr alone remains. The other way round both
            // would be discarded.
            const std::string err = test_support::command_output(command + " 2>&1 >/dev/null; echo \"status=$?\"");
            EXPECT_EQ(out, "") << command;  // no step printed, none run
            EXPECT_TRUE(err.starts_with(c.message)) << command << "\n" << err;
            EXPECT_TRUE(err.ends_with("\nstatus=2\n")) << command << "\n" << err;
            // One newline ends the message and one the status line, so a second line of complaint
            // would make three.
            EXPECT_EQ(std::ranges::count(err, '\n'), 2) << command << "\n" << err;  // one line, then the status
        }
    }
}

// A zip archive (a jar is one) at `archive` holding `entries` (path to content).
void write_zip(const fs::path& archive, const std::map<std::string, std::string>& entries) {
    test_support::ScratchDir content;
    // CMake's tar packs files from disk, so the entries are first laid out in a folder of their
    // own.
    for (const auto& [name, bytes] : entries) test_support::write_file(content / name, bytes);
    fs::create_directories(archive.parent_path());
    // Packing "." from inside that folder keeps the entry names relative, as the expected messages
    // show them. The echo runs only if the packing succeeded, which turns success into text that
    // can be compared.
    const std::string status =
        test_support::command_output("cd " + in_quotes(content.path()) + " && '" ORVANE_CMAKE "' -E tar cf " +
                                     in_quotes(archive) + " --format=zip . && echo made");
    // A fatal failure here returns from this helper alone; the calling test goes on, but is marked
    // as failed.
    ASSERT_EQ(status, "made\n") << archive;
}

// A tar archive at `archive` holding `entries`, gzip'd when `gzip`.
void write_tar(const fs::path& archive, const std::map<std::string, std::string>& entries, bool gzip) {
    test_support::ScratchDir content;
    for (const auto& [name, bytes] : entries) test_support::write_file(content / name, bytes);
    fs::create_directories(archive.parent_path());
    const std::string status =
        test_support::command_output("cd " + in_quotes(content.path()) + " && '" ORVANE_CMAKE "' -E tar c" +
                                     (gzip ? "z" : "") + "f " + in_quotes(archive) + " . && echo made");
    ASSERT_EQ(status, "made\n") << archive;
}

// What the signing of single Mach-O files cannot seal, and what notarization or
// codesign --strict refuse, is refused in the tool's folders with its path,
// before any step, with --dry-run as without; their harmless likes pass.
TEST(PackageMacos, RefusesToolFoldersHoldingWhatSigningCannotSeal) {
    test_support::ScratchDir scratch;
    // The names are chosen so that a check by extension would miss some cases: the zip of the
    // assets is called extensions.bin, and is still expected to be opened.
    const struct {
        std::string what;
        // A plain function pointer suffices because the lambdas capture nothing and get the tool's
        // folders as their argument. Returning void lets them use fatal assertions.
        void (*make)(const FakeTool&);
        std::string message;  // "@dist", "@pglite": the folders' paths
    } cases[] = {
        {"Mach-O in a jar",
         [](const FakeTool& t) {
             // The manifest is a harmless entry beside the library, so the message must pick out
             // the one entry that is Mach-O code.
             write_zip(t.dist / "vendor/jna.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                                   {"com/sun/jna/darwin-aarch64/libjnidispatch.jnilib", kMachO64}});
         },
         "ORVANE_CLI_DIST holds Mach-O code inside an archive, which signing cannot reach: "
         "@dist/vendor/jna.jar (com/sun/jna/darwin-aarch64/libjnidispatch.jnilib)"},
        {"Mach-O in a zip inside a zip",
         [](const FakeTool& t) {
             test_support::ScratchDir inner;
             write_zip(inner / "native.zip", {{"lib/x.dylib", kUniversal}});
             // The inner archive's bytes become an entry of the outer one. The expected message
             // joins the two levels with "!": inner/native.zip!lib/x.dylib.
             write_zip(t.dist / "assets.zip",
                       {{"readme.txt", "assets\n"}, {"inner/native.zip", read_text(inner / "native.zip")}});
         },
         "ORVANE_CLI_DIST holds Mach-O code inside an archive, which signing cannot reach: "
         "@dist/assets.zip (inner/native.zip!lib/x.dylib)"},
        {"Mach-O in a zip of the assets",
         [](const FakeTool& t) { write_zip(t.pglite / "extensions.bin", {{"vector.dylib", kMachO32}}); },
         "ORVANE_PGLITE_DIR holds Mach-O code inside an archive, which signing cannot reach: "
         "@pglite/extensions.bin (vector.dylib)"},
        {"a nested app",
         [](const FakeTool& t) {
             // The refusal names the Helper.app folder, not the executable inside it, which on its
             // own would be signed like any other file.
             test_support::write_file(t.dist / "helpers/Helper.app/Contents/MacOS/helper", kMachO64);
         },
         "ORVANE_CLI_DIST holds a nested bundle, which signing file by file cannot seal: @dist/helpers/Helper.app"},
        {"a nested framework",
         [](const FakeTool& t) { test_support::write_file(t.pglite / "Frameworks/Pg.framework/Pg", kMachO64); },
         "ORVANE_PGLITE_DIR holds a nested bundle, which signing file by file cannot seal: "
         "@pglite/Frameworks/Pg.framework"},
        {"a loadable bundle folder",
         [](const FakeTool& t) {
             // The XPC case after this one holds nothing but an Info.plist, so a nested bundle
             // must be refused even when there is no Mach-O file in it.
             test_support::write_file(t.dist / "plugins/Preview.bundle/Contents/MacOS/Preview", kMachO64);
         },
         "ORVANE_CLI_DIST holds a nested bundle, which signing file by file cannot seal: @dist/plugins/Preview.bundle"},
        {"an XPC service",
         [](const FakeTool& t) { test_support::write_file(t.dist / "Helper.xpc/Contents/Info.plist", "<plist/>"); },
         "ORVANE_CLI_DIST holds a nested bundle, which signing file by file cannot seal: @dist/Helper.xpc"},
        {"debug symbols beside an addon",
         [](const FakeTool& t) {
             // The file inside is given Mach-O bytes and the folder is laid out like a bundle, yet
             // it must be reported as debug symbols, with the .dSYM folder as the path.
             test_support::write_file(
                 t.dist / "node_modules/better-db/build/Release/db.node.dSYM/Contents/Resources/DWARF/db.node",
                 kMachO64);
         },
         "ORVANE_CLI_DIST holds debug symbols, which a release does not carry: "
         "@dist/node_modules/better-db/build/Release/db.node.dSYM"},
        {"an addon in a gzip'd tar",
         [](const FakeTool& t) {
             write_tar(t.dist / "prebuilds/db-v9-darwin-arm64.tgz", {{"build/Release/db.node", kMachO64}}, true);
         },
         "ORVANE_CLI_DIST holds Mach-O code inside an archive, which signing cannot reach: "
         "@dist/prebuilds/db-v9-darwin-arm64.tgz (build/Release/db.node)"},
        {"Mach-O in a tar of the assets",
         [](const FakeTool& t) { write_tar(t.pglite / "extensions.tar", {{"vector.dylib", kUniversal}}, false); },
         "ORVANE_PGLITE_DIR holds Mach-O code inside an archive, which signing cannot reach: "
         "@pglite/extensions.tar (vector.dylib)"},
        {"an addon gzip'd alone",
         [](const FakeTool& t) {
             test_support::write_file(t.dist / "vendor/db.node", kMachO64);
             // gzip replaces db.node with db.node.gz. There is no list of entries in such a file,
             // so the message gives the name without .gz as its content.
             ASSERT_EQ(test_support::command_output("gzip " + in_quotes(t.dist / "vendor/db.node") + " && echo done"),
                       "done\n");
         },
         "ORVANE_CLI_DIST holds Mach-O code inside an archive, which signing cannot reach: "
         "@dist/vendor/db.node.gz (db.node)"},
        {"an addon in a zip inside a tgz",
         [](const FakeTool& t) {
             test_support::ScratchDir inner;
             write_zip(inner / "native.zip", {{"lib/x.dylib", kMachO64}});
             // Mixes the formats: the search must go through gzip, tar and zip to reach the
             // library.
             write_tar(t.dist / "bundle.tgz", {{"native.zip", read_text(inner / "native.zip")}}, true);
         },
         "ORVANE_CLI_DIST holds Mach-O code inside an archive, which signing cannot reach: "
         "@dist/bundle.tgz (native.zip!lib/x.dylib)"},
        {"an absolute link",
         [](const FakeTool& t) {
             fs::create_directories(t.dist / "node_modules/.bin");
             // The link's target need not exist on the testing machine: the absolute path alone is
             // the reason for the refusal, and the message shows it as written.
             fs::create_symlink("/usr/local/bin/esbuild", t.dist / "node_modules/.bin/esbuild");
         },
         "ORVANE_CLI_DIST holds a symbolic link to an absolute path: @dist/node_modules/.bin/esbuild -> "
         "/usr/local/bin/esbuild"},
        // dist lies four folders below the bundle's (Contents/Resources/cli-runtime/dist).
        {"a link out of the bundle",
         [](const FakeTool& t) { fs::create_symlink("../../../../../shared", t.dist / "shared"); },
         "ORVANE_CLI_DIST holds a symbolic link that leads out of the bundle: @dist/shared -> ../../../../../shared"},
        {"a link of the assets out of the bundle",
         [](const FakeTool& t) { fs::create_symlink("share/../../../../../data", t.pglite / "data"); },
         "ORVANE_PGLITE_DIR holds a symbolic link that leads out of the bundle: @pglite/data -> "
         "share/../../../../../data"},
    };
    const auto placed = [](std::string text, const FakeTool& t) {
        for (const auto& [mark, path] :
             {std::pair{std::string("@dist"), t.dist}, std::pair{std::string("@pglite"), t.pglite}}) {
            // Replaces until no mark is left, so a message may name a folder more than once. The
            // folder's path must not contain the mark itself, or the search would find it again
            // without end.
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), path.string());
        }
        return text;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const FakeTool tool(scratch / ("case-" + std::to_string(i)));
        c.make(tool);
        for (const char* mode : {"--dry-run", ""}) {
            // The tool's folders are judged before the runtime: the path given here is the one
            // that RefusesAMissingOrStandInTool expects to be refused as naming no file, yet the
            // message must be about the folder.
            const auto run =
                package_macos(ORVANE_SOURCE_DIR, tool, "/opt/node-arm64/bin/node", *mode ? Words{mode} : Words{});
            EXPECT_EQ(run.exit_status, 2) << c.what << " " << mode;
            EXPECT_EQ(run.out, "") << c.what << " " << mode;  // no step printed, none run
            EXPECT_EQ(run.err, "package-macos: " + placed(c.message, tool) + "\n") << c.what << " " << mode;
        }
    }

    // Archives without Mach-O code (zip, tar, gzip'd), a jar of Java classes,
    // links that stay in the bundle (beside, to the runtime in Contents/MacOS,
    // through the bundle's own folder): all pass.
    const ReleaseInputs inputs(scratch / "harmless");
    const FakeTool& tool = inputs.tool;
    // The ELF entry is called db.node like a real addon, so passing shows that entries are judged
    // by their content and not by their name.
    write_tar(tool.dist / "templates.tgz", {{"page.html", "<p>\n"}, {"elf/db.node", kElf}}, true);
    write_tar(tool.pglite / "share.tar", {{"tz/UTC", "TZif"}}, false);
    write_zip(tool.dist / "docs.zip", {{"guide.txt", "read me\n"}, {"elf/db.node", kElf}});
    // A Java class file begins with the same four bytes, 0xCAFEBABE, as a universal Mach-O file,
    // so a test of those bytes alone would refuse this jar.
    write_zip(tool.dist / "vendor/worker.jar", {{"Worker.class", kJavaClass}});
    fs::create_directories(tool.dist / "node_modules/.bin");
    fs::create_symlink("../../esbuild", tool.dist / "node_modules/.bin/esbuild");
    // From Contents/Resources/cli-runtime/dist three steps up reach Contents, and
    // MacOS/orvane-sidecar lies below it. The target is not there in the tool's folder, so the
    // link has to be judged by where it will lie in the bundle.
    fs::create_symlink("../../../MacOS/orvane-sidecar", tool.dist / "node");
    // Four steps up from dist end at Orvane.app itself, the last place still inside; the refused
    // link above takes five.
    fs::create_symlink("../../../../Contents/Info.plist", tool.dist / "app-info");  // up to the bundle's top
    // Steps out of pglite and back in, so leaving the tool's folder is no reason to refuse while
    // the link stays in the bundle.
    fs::create_symlink("../pglite/share", tool.pglite / "share-again");
    const auto run = package_macos(ORVANE_SOURCE_DIR, tool, inputs.node.string(), {"--dry-run"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Still five files: neither the archives nor the links to esbuild and orvane-sidecar add to
    // the count, so a linked file is not checked twice.
    EXPECT_TRUE(run.err.starts_with("check-macho: each of the 5 files is arm64 code")) << run.err;
    EXPECT_EQ(std::ranges::count(run.err, '\n'), 1) << run.err;
}

}  // namespace
}  // namespace orvane
