// scripts/package-macos: what it refuses, the commands it prints with
// --dry-run, that a run on a Mac runs those very commands (here through
// stand-ins of the Mac's tools), and the release configuration it starts with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fake_tool.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace bundle_tests;
using Words = std::vector<std::string>;

constexpr const char* kIdentity = "Developer ID Application: Example (ABCDE12345)";

// The signing settings package-macos needs, as a shell prefix.
constexpr const char* kSigningSettings =
    "ORVANE_SIGNING_IDENTITY='Developer ID Application: Example (ABCDE12345)' ORVANE_TEAM_ID=ABCDE12345 "
    "ORVANE_NOTARY_PROFILE=orvane-notary ORVANE_MACOS_NODE=/opt/node-arm64/bin/node ";

// This process's environment with `changes` ("NAME=value") put in.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (const std::string& entry : sys::current_environment()) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::ranges::none_of(changes, [&](const std::string& c) { return c.starts_with(name); }))
            env.push_back(entry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

// Runs package-macos (the one under `root`) with the signing settings, the
// tool's two folders and the runtime `node`, and `changes` to the environment.
test_support::Outcome package_macos(const fs::path& root, const FakeTool& tool, const std::string& node,
                                    const Words& args, const std::vector<std::string>& changes = {}) {
    std::vector<std::string> settings = {"ORVANE_SIGNING_IDENTITY=" + std::string(kIdentity),
                                         "ORVANE_TEAM_ID=ABCDE12345",
                                         "ORVANE_NOTARY_PROFILE=orvane-notary",
                                         "ORVANE_MACOS_NODE=" + node,
                                         "ORVANE_CLI_DIST=" + tool.dist.string(),
                                         "ORVANE_PGLITE_DIR=" + tool.pglite.string()};
    settings.insert(settings.end(), changes.begin(), changes.end());
    const std::string script = (root / "scripts/package-macos").string();
    Words argv = {script};
    argv.insert(argv.end(), args.begin(), args.end());
    auto outcome = test_support::run_process({.program = script, .argv = argv, .env = environment_with(settings)});
    if (!outcome) {
        ADD_FAILURE() << "package-macos did not start: " << outcome.error();
        return {};
    }
    return *outcome;
}

// Lines of words, each word followed by a unit separator (0x1f).
std::vector<Words> split_records(const std::string& text) {
    std::vector<Words> commands;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        Words words;
        for (std::size_t start = 0, end; (end = line.find('\x1f', start)) != std::string::npos; start = end + 1) {
            words.push_back(line.substr(start, end - start));
        }
        commands.push_back(std::move(words));
    }
    return commands;
}

// The commands a dry run printed, each split into its words as bash reads it.
std::vector<Words> printed_commands(const std::string& printed) {
    constexpr const char* kSplit =
        "while IFS= read -r line; do\n"
        "  [ -n \"$line\" ] || continue\n"
        "  eval \"words=($line)\"\n"
        "  printf '%s\\037' \"${words[@]}\"; printf '\\n'\n"
        "done <<<\"$1\"\n";
    const auto outcome = test_support::run_process(
        {.program = "/bin/bash", .argv = {"bash", "-c", kSplit, "split", printed}, .env = sys::current_environment()});
    if (!outcome || outcome->exit_status != 0) {
        ADD_FAILURE() << "the printed commands could not be split:\n" << printed;
        return {};
    }
    return split_records(outcome->out);
}

bool holds(const Words& words, const std::string& word) { return std::ranges::find(words, word) != words.end(); }

Words joined(Words first, const Words& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST(PackageMacos, DryRunSignsInsideOutThenPacksSignsNotarizesAndChecksTheImage) {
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

    const std::string bundle = ORVANE_SOURCE_DIR "/build/macos/Orvane.app";
    const std::string resources = bundle + "/Contents/Resources/";
    const std::string dmg = ORVANE_SOURCE_DIR "/build/macos/Orvane_0.2.3_arm64.dmg";
    const Words sign = {"codesign", "--force", "--sign", kIdentity, "--timestamp", "--options", "runtime"};
    const std::vector<Words> expected = {
        // Every Mach-O file of the tool's folders, by its first bytes and
        // whatever its name, deepest first across both folders; no entitlements.
        joined(sign, {resources + "cli-runtime/dist/node_modules/better-db/build/Release/db.node"}),
        joined(sign, {resources + "pglite/lib/postgresql/ext/vector.dylib"}),
        joined(sign, {resources + "cli-runtime/dist/vendor/fsevents.node"}),
        joined(sign, {resources + "cli-runtime/dist/esbuild"}),
        // The nested executables: the runtime alone with entitlements.
        joined(sign, {"--entitlements", ORVANE_SOURCE_DIR "/desktop/entitlements-sidecar.plist",
                      bundle + "/Contents/MacOS/orvane-sidecar"}),
        joined(sign, {"--identifier", "orvane-cli", bundle + "/Contents/MacOS/orvane-cli"}),
        // The bundle, through orvane-desktop, with none.
        joined(sign, {bundle}),
        {"codesign", "--verify", "--strict", "--deep",
         "-R=anchor apple generic and certificate leaf[subject.OU] = \"ABCDE12345\"", bundle},
        {"hdiutil", "create", "-volname", "Orvane", "-srcfolder", bundle, "-fs", "HFS+", "-format", "UDZO", "-ov", dmg},
        // The image signed before it is submitted; the stapled one checked.
        {"codesign", "--force", "--sign", kIdentity, "--timestamp", dmg},
        {"xcrun", "notarytool", "submit", dmg, "--keychain-profile", "orvane-notary", "--team-id", "ABCDE12345",
         "--wait"},
        {"xcrun", "stapler", "staple", dmg},
        {"xcrun", "stapler", "validate", dmg},
        {"spctl", "-a", "-t", "open", "--context", "context:primary-signature", "-v", dmg},
    };
    ASSERT_EQ(commands.size(), 3 + expected.size()) << run.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(commands[3 + i], expected[i]) << "command " << 4 + i << " of\n" << run.out;
    }
}

// A run on a Mac, here with uname, cmake's configure and build, codesign,
// hdiutil, xcrun and spctl replaced by programs that write their words down
// (the staging runs for real): it finds the Mach-O files in the staged bundle
// itself, and runs what the dry run printed, in the same order.
TEST(PackageMacos, ARunOnAMacRunsWhatTheDryRunPrints) {
    test_support::ScratchDir scratch;
    const FakeTool tool(scratch.path());
    test_support::write_file(scratch / "node-arm64", "#!/bin/sh\n", true);

    // What the script and the staging read, copied, so the run writes below the scratch folder alone.
    const fs::path root = scratch / "checkout";
    for (const char* file :
         {"scripts/package-macos", "cmake/stage_bundle.cmake", "desktop/manifest.json", "desktop/bundle/layout.h",
          "desktop/Info.plist.in", "desktop/icons/icon.icns", "desktop/entitlements-sidecar.plist"}) {
        fs::create_directories((root / file).parent_path());
        fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / file, root / file);
    }
    const fs::path tools = scratch / "mac-tools";
    const fs::path log = scratch / "commands";
    const std::string record =
        "printf '%s\\037' \"${0##*/}\" \"$@\" >>" + in_quotes(log) + "; printf '\\n' >>" + in_quotes(log) + "\n";
    test_support::write_file(tools / "uname", "#!/bin/sh\necho Darwin\n", true);
    for (const char* name : {"codesign", "hdiutil", "xcrun", "spctl"}) {
        test_support::write_file(tools / name, "#!/bin/sh\n" + record, true);
    }
    test_support::write_file(
        tools / "cmake",
        "#!/bin/sh\n" + record +
            "case \" $* \" in\n"
            "  *' -P '*) exec '" ORVANE_CMAKE
            "' \"$@\" ;;\n"
            "  *' --build '*) mkdir -p \"$2/desktop\" \"$2/launcher\"\n"
            "    echo app >\"$2/desktop/orvane-desktop\"; echo launcher >\"$2/launcher/orvane-cli\" ;;\n"
            "esac\n",
        true);
    const std::string path = "PATH=" + tools.string() + ":" + std::getenv("PATH");

    const auto dry = package_macos(root, tool, (scratch / "node-arm64").string(), {"--dry-run"}, {path});
    ASSERT_EQ(dry.exit_status, 0) << dry.err;
    EXPECT_FALSE(fs::exists(log)) << "the dry run ran a tool";
    const auto printed = printed_commands(dry.out);
    const auto signs_resources = [&](const Words& c) {
        return c.size() > 1 && c[0] == "codesign" && c.back().find("/Contents/Resources/") != std::string::npos;
    };
    EXPECT_EQ(std::ranges::count_if(printed, signs_resources), 4) << dry.out;

    const auto real = package_macos(root, tool, (scratch / "node-arm64").string(), {}, {path});
    ASSERT_EQ(real.exit_status, 0) << real.err;
    const auto ran = split_records(read_text(log));
    EXPECT_EQ(ran, printed);
    // What it signed lies in the bundle as staged.
    for (const auto& command : ran) {
        if (signs_resources(command)) {
            EXPECT_TRUE(fs::is_regular_file(command.back())) << command.back();
        }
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

}  // namespace
}  // namespace orvane
