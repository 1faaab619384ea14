// scripts/package-macos: what it refuses, the commands it prints with
// --dry-run, and the release configuration it starts with. (Runs through
// stand-ins of the Mac's tools: package_macos_run_test.cpp.)
#include "package_macos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace bundle_tests;

TEST(PackageMacos, DryRunChecksSignsInsideOutThenPacksNotarizesAndChecksTheMountedApp) {
    test_support::ScratchDir scratch;
    const FakeTool tool(scratch.path());
    const auto run = package_macos(ORVANE_SOURCE_DIR, tool, "/opt/node-arm64/bin/node", {"--dry-run"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto commands = printed_commands(run.out);

    // The build, the staging of the tool's folders, then the signing.
    ASSERT_GE(commands.size(), 3u) << run.out;
    for (const char* word : {"-DCMAKE_OSX_ARCHITECTURES=arm64", "-DCMAKE_OSX_DEPLOYMENT_TARGET=12.0",
                             "-DCMAKE_BUILD_TYPE=Release", "-DORVANE_MACOS_NODE=/opt/node-arm64/bin/node"}) {
        EXPECT_TRUE(holds(commands[0], word)) << word << " missing from " << run.out;
    }
    EXPECT_EQ(commands[1], (Words{"cmake", "--build", ORVANE_SOURCE_DIR "/build/macos", "--target", "orvane-desktop",
                                  "orvane-cli"}));
    for (const std::string& word :
         {std::string("-DRUNTIME=/opt/node-arm64/bin/node"), std::string("-DLINK_RUNTIME=OFF"),
          "-DCLI_DIST=" + tool.dist.string(), "-DPGLITE_DIR=" + tool.pglite.string(),
          std::string("-DBINARIES=" ORVANE_SOURCE_DIR "/desktop/binaries"),
          std::string(ORVANE_SOURCE_DIR "/cmake/stage_bundle.cmake")}) {
        EXPECT_TRUE(holds(commands[2], word)) << word << " missing from " << run.out;
    }

    const std::string image = ORVANE_SOURCE_DIR "/build/macos/image";
    const std::string bundle = image + "/Orvane.app";
    EXPECT_TRUE(holds(commands[2], "-DBUNDLE=" + bundle)) << run.out;
    const std::string resources = bundle + "/Contents/Resources/";
    const std::string macos = bundle + "/Contents/MacOS/";
    const std::string dmg = ORVANE_SOURCE_DIR "/build/macos/Orvane_0.2.3_arm64.dmg";
    const std::string mounted = ORVANE_SOURCE_DIR "/build/macos/mounted";
    const std::string team = "-R=anchor apple generic and certificate leaf[subject.OU] = \"ABCDE12345\"";
    const Words sign = {"codesign", "--force", "--sign", kIdentity, "--timestamp", "--options", "runtime"};
    // Every Mach-O file of the tool's folders, by its first bytes and whatever
    // its name, deepest first across both folders.
    const Words resources_code = {resources + "cli-runtime/dist/node_modules/better-db/build/Release/db.node",
                                  resources + "pglite/lib/postgresql/ext/vector.dylib",
                                  resources + "cli-runtime/dist/vendor/fsevents.node",
                                  resources + "cli-runtime/dist/esbuild"};
    std::vector<Words> expected = {
        // Before any signature: every Mach-O file the bundle will hold, for
        // the macOS its Info.plist claims; then no extended attribute left.
        joined({ORVANE_SOURCE_DIR "/scripts/check-macho", "12.0"},
               joined(resources_code, {macos + "orvane-sidecar", macos + "orvane-cli", macos + "orvane-desktop"})),
        {"xattr", "-cr", bundle},
    };
    // The code under Resources, with no entitlements.
    for (const std::string& code : resources_code) expected.push_back(joined(sign, {code}));
    const std::vector<Words> rest = {
        // The nested executables: the runtime alone with entitlements.
        joined(sign,
               {"--entitlements", ORVANE_SOURCE_DIR "/desktop/entitlements-sidecar.plist", macos + "orvane-sidecar"}),
        joined(sign, {"--identifier", "orvane-cli", macos + "orvane-cli"}),
        // The bundle, through orvane-desktop, with none.
        joined(sign, {bundle}),
        {"codesign", "--verify", "--strict", "--deep", team, bundle},
        // The image from a folder holding the bundle and a link to /Applications.
        {"ln", "-s", "/Applications", image + "/Applications"},
        {"hdiutil", "create", "-volname", "Orvane 0.2.3", "-srcfolder", image, "-fs", "HFS+", "-format", "UDZO", "-ov",
         dmg},
        // The image signed before it is submitted, with the keychain profile alone.
        {"codesign", "--force", "--sign", kIdentity, "--timestamp", dmg},
        {"xcrun", "notarytool", "submit", dmg, "--keychain-profile", "orvane-notary", "--wait", "--output-format",
         "json"},
        {"xcrun", "stapler", "staple", dmg},
        {"xcrun", "stapler", "validate", dmg},
        {"spctl", "-a", "-t", "open", "--context", "context:primary-signature", "-v", dmg},
        // The app inside the image, attached read-only as a user attaches it.
        {"hdiutil", "attach", "-nobrowse", "-readonly", "-mountpoint", mounted, dmg},
        {"codesign", "--verify", "--deep", "--strict", team, mounted + "/Orvane.app"},
        {"spctl", "-a", "-t", "exec", "-vv", mounted + "/Orvane.app"},
        {mounted + "/Orvane.app/Contents/MacOS/orvane-cli", "--version"},
        {"hdiutil", "detach", mounted},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    ASSERT_EQ(commands.size(), 3 + expected.size()) << run.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(commands[3 + i], expected[i]) << "command " << 4 + i << " of\n" << run.out;
    }
    for (const Words& command : commands) {
        EXPECT_FALSE(holds(command, "--team-id")) << "notarytool takes the keychain profile alone:\n" << run.out;
    }
}

// The Mac release is configured with the arm64 runtime it carries, which need
// not be on (nor run on) the building machine: the configure package-macos
// runs succeeds with no node on the search path, and stages that runtime.
TEST(PackageMacos, ReleaseConfigureNeedsNoNodeOnTheSearchPath) {
    test_support::ScratchDir scratch;
    const FakeTool tool(scratch.path());
    const fs::path node = scratch / "node-arm64/bin/node";
    test_support::write_file(node, "#!/bin/sh\nexit 1\n", true);
    const auto dry = package_macos(ORVANE_SOURCE_DIR, tool, node.string(), {"--dry-run"});
    ASSERT_EQ(dry.exit_status, 0) << dry.err;
    const auto printed = printed_commands(dry.out);
    ASSERT_FALSE(printed.empty());
    const Words configure = printed[0];
    ASSERT_TRUE(holds(configure, "-S") && holds(configure, "-B")) << dry.out;

    // The search path, each of its programs linked into one folder, but node.
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    std::istringstream search_path(std::getenv("PATH"));
    for (std::string dir; std::getline(search_path, dir, ':');) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name == "node" || name == "nodejs" || fs::exists(bin / name) || fs::is_directory(entry.path()))
                continue;
            fs::create_symlink(entry.path(), bin / name);
        }
    }
    ASSERT_TRUE(fs::exists(bin / "cmake"));

    const struct {
        const char* what;
        bool with_runtime;
    } cases[] = {{"as package-macos runs it", true}, {"without ORVANE_MACOS_NODE", false}};
    for (const auto& c : cases) {
        const fs::path build = scratch / (c.with_runtime ? "build-with" : "build-without");
        // CMake's own list of system folders (/usr/bin, ...) is left out, so
        // the search path is the only place a node could be found.
        Words argv = {configure[0], "-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF"};
        for (std::size_t i = 1; i < configure.size(); ++i) {
            if (!c.with_runtime && configure[i].starts_with("-DORVANE_MACOS_NODE=")) continue;
            argv.push_back(configure[i]);
            if (configure[i] == "-B") {  // into the scratch folder
                argv.push_back(build.string());
                ++i;
            }
        }
        const auto run = test_support::run_process(
            {.program = (bin / "cmake").string(), .argv = argv, .env = environment_with({"PATH=" + bin.string()})});
        ASSERT_TRUE(run.has_value()) << run.error();
        if (c.with_runtime) {
            EXPECT_EQ(run->exit_status, 0) << c.what << "\n" << run->out << run->err;
            const std::string cache = read_text(build / "CMakeCache.txt");
            EXPECT_NE(cache.find("ORVANE_MACOS_NODE:FILEPATH=" + node.string() + "\n"), std::string::npos) << c.what;
            EXPECT_EQ(cache.find("ORVANE_NODE:FILEPATH="), std::string::npos) << c.what;
            EXPECT_NE(read_text(build / "build.ninja").find("-DRUNTIME=" + node.string() + " "), std::string::npos)
                << c.what;
        } else {
            // The same search path fails without it: node is really not on it.
            EXPECT_NE(run->exit_status, 0) << c.what;
            EXPECT_NE(run->err.find("Could not find ORVANE_NODE using the following names: node"), std::string::npos)
                << c.what << "\n"
                << run->err;
        }
    }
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
        {" ORVANE_CLI_DIST=" + in_quotes(scratch / "absent") + pglite,
         "package-macos: ORVANE_CLI_DIST names no folder: "},
        {" ORVANE_CLI_DIST=" + in_quotes(tool.pglite) + pglite, "package-macos: ORVANE_CLI_DIST holds no index.js: "},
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

// A zip archive (a jar is one) at `archive` holding `entries` (path to content).
void write_zip(const fs::path& archive, const std::map<std::string, std::string>& entries) {
    test_support::ScratchDir content;
    for (const auto& [name, bytes] : entries) test_support::write_file(content / name, bytes);
    fs::create_directories(archive.parent_path());
    const std::string status =
        test_support::command_output("cd " + in_quotes(content.path()) + " && '" ORVANE_CMAKE "' -E tar cf " +
                                     in_quotes(archive) + " --format=zip . && echo made");
    ASSERT_EQ(status, "made\n") << archive;
}

// What the signing of single Mach-O files cannot seal, and what notarization or
// codesign --strict refuse, is refused in the tool's folders with its path,
// before any step, with --dry-run as without; their harmless likes pass.
TEST(PackageMacos, RefusesToolFoldersHoldingWhatSigningCannotSeal) {
    test_support::ScratchDir scratch;
    const struct {
        std::string what;
        void (*make)(const FakeTool&);
        std::string message;  // "@dist", "@pglite": the folders' paths
    } cases[] = {
        {"Mach-O in a jar",
         [](const FakeTool& t) {
             write_zip(t.dist / "vendor/jna.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                                   {"com/sun/jna/darwin-aarch64/libjnidispatch.jnilib", kMachO64}});
         },
         "ORVANE_CLI_DIST holds Mach-O code inside an archive, which signing cannot reach: "
         "@dist/vendor/jna.jar (com/sun/jna/darwin-aarch64/libjnidispatch.jnilib)"},
        {"Mach-O in a zip inside a zip",
         [](const FakeTool& t) {
             test_support::ScratchDir inner;
             write_zip(inner / "native.zip", {{"lib/x.dylib", kUniversal}});
             write_zip(t.dist / "assets.zip",
                       {{"readme.txt", "assets\n"}, {"inner/native.zip", read_text(inner / "native.zip")}});
         },
         "ORVANE_CLI_DIST holds Mach-O code inside an archive, which signing cannot reach: "
         "@dist/assets.zip (inner/native.zip!lib/x.dylib)"},
        {"Mach-O in a zip of the assets",
         [](const FakeTool& t) {
             write_zip(t.pglite / "extensions.bin", {{"vector.dylib", kMachO32}});
         },
         "ORVANE_PGLITE_DIR holds Mach-O code inside an archive, which signing cannot reach: "
         "@pglite/extensions.bin (vector.dylib)"},
        {"a nested app",
         [](const FakeTool& t) {
             test_support::write_file(t.dist / "helpers/Helper.app/Contents/MacOS/helper", kMachO64);
         },
         "ORVANE_CLI_DIST holds a nested bundle, which signing file by file cannot seal: @dist/helpers/Helper.app"},
        {"a nested framework",
         [](const FakeTool& t) { test_support::write_file(t.pglite / "Frameworks/Pg.framework/Pg", kMachO64); },
         "ORVANE_PGLITE_DIR holds a nested bundle, which signing file by file cannot seal: "
         "@pglite/Frameworks/Pg.framework"},
        {"an absolute link",
         [](const FakeTool& t) {
             fs::create_directories(t.dist / "node_modules/.bin");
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
            const auto run =
                package_macos(ORVANE_SOURCE_DIR, tool, "/opt/node-arm64/bin/node", *mode ? Words{mode} : Words{});
            EXPECT_EQ(run.exit_status, 2) << c.what << " " << mode;
            EXPECT_EQ(run.out, "") << c.what << " " << mode;  // no step printed, none run
            EXPECT_EQ(run.err, "package-macos: " + placed(c.message, tool) + "\n") << c.what << " " << mode;
        }
    }

    // Archives without Mach-O code, a jar of Java classes, links that stay in
    // the bundle (beside, to the runtime in Contents/MacOS, through the
    // bundle's own folder): all pass.
    const FakeTool tool(scratch / "harmless");
    write_zip(tool.dist / "docs.zip", {{"guide.txt", "read me\n"}, {"elf/db.node", kElf}});
    write_zip(tool.dist / "vendor/worker.jar", {{"Worker.class", kJavaClass}});
    fs::create_directories(tool.dist / "node_modules/.bin");
    fs::create_symlink("../../esbuild", tool.dist / "node_modules/.bin/esbuild");
    fs::create_symlink("../../../MacOS/orvane-sidecar", tool.dist / "node");
    fs::create_symlink("../../../../Contents/Info.plist", tool.dist / "app-info");  // up to the bundle's top
    fs::create_symlink("../pglite/share", tool.pglite / "share-again");
    const auto run = package_macos(ORVANE_SOURCE_DIR, tool, "/opt/node-arm64/bin/node", {"--dry-run"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace orvane
