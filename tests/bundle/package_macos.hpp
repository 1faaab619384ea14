// Running scripts/package-macos from the tests: its settings, the commands a
// dry run prints split into words as bash reads them, and a run "on a Mac"
// whose Mac tools are stand-ins that write their words down.
#pragma once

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

namespace orvane::bundle_tests {

using Words = std::vector<std::string>;

inline constexpr const char* kIdentity = "Developer ID Application: Example (ABCDE12345)";

// The signing settings package-macos needs, as a shell prefix.
inline constexpr const char* kSigningSettings =
    "ORVANE_SIGNING_IDENTITY='Developer ID Application: Example (ABCDE12345)' ORVANE_TEAM_ID=ABCDE12345 "
    "ORVANE_NOTARY_PROFILE=orvane-notary ORVANE_MACOS_NODE=/opt/node-arm64/bin/node ";

// This process's environment with `changes` ("NAME=value") put in.
inline std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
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
inline test_support::Outcome package_macos(const fs::path& root, const FakeTool& tool, const std::string& node,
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
inline std::vector<Words> split_records(const std::string& text) {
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
inline std::vector<Words> printed_commands(const std::string& printed) {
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

inline bool holds(const Words& words, const std::string& word) { return std::ranges::find(words, word) != words.end(); }

inline Words joined(Words first, const Words& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Each command as one line of its words, for failure messages.
inline std::string shown(const std::vector<Words>& commands) {
    std::string text;
    for (const Words& words : commands) {
        for (const std::string& word : words) text += word + " ";
        text += "\n";
    }
    return text;
}

// A checkout holding what package-macos and the staging read, in a scratch
// folder (so a run writes below it alone), and a folder of stand-ins for the
// Mac's tools, put first on the search path: uname says Darwin; codesign,
// xattr, hdiutil, xcrun and spctl write their words down as the lines of
// `log`; cmake and ln write theirs down, then cmake stages for real (its build
// writes `built_executable` as orvane-desktop and orvane-cli) and ln links.
// scripts/check-macho writes its words down, then the real one checks the
// staged files. The stand-ins answer as a Mac's would:
//   - hdiutil create lists the folder the image is made from (its entries,
//     "name/" for a folder, "name -> target" for a link) into `image_listing`;
//     hdiutil attach puts an Orvane.app into the -mountpoint folder whose
//     orvane-cli writes its words down (its own by its whole path, as it
//     was run) and prints "orvane 1.4.2", or
//     $CLI_VERSION_OUTPUT, exiting with $CLI_VERSION_STATUS (0);
//   - xcrun notarytool submit prints a JSON result with $NOTARY_STATUS
//     (Accepted) for the submission kSubmission; notarytool log prints kNotaryLog;
//   - codesign and spctl fail (status 3) when one of their words is $FAIL_ON.
struct MacRun {
    static constexpr const char* kSubmission = "2d5f1c1e-7c1b-4f7e-9a43-000000000021";
    static constexpr const char* kNotaryLog = "{\"status\": \"Invalid\", \"issues\": [{\"message\": \"not signed\"}]}";

    MacRun(const fs::path& at, const fs::path& built_executable)
        : root(at / "checkout"), tools(at / "mac-tools"), log(at / "commands"), image_listing(at / "image-listing") {
        for (const char* file : {"scripts/package-macos", "scripts/lib/macho.sh", "cmake/stage_bundle.cmake",
                                 "desktop/manifest.json", "desktop/bundle/layout.h", "desktop/Info.plist.in",
                                 "desktop/icons/icon.icns", "desktop/entitlements-sidecar.plist"}) {
            fs::create_directories((root / file).parent_path());
            fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / file, root / file);
        }
        const auto recorder = [&](const std::string& name) {
            return "printf '%s\\037' " + name + " \"$@\" >>" + in_quotes(log) + "; printf '\\n' >>" + in_quotes(log) +
                   "\n";
        };
        const std::string record = recorder("\"${0##*/}\"");  // by its name, as found on the search path
        const std::string record_path = recorder("\"$0\"");   // by its path, as it was run
        const std::string fail_on =
            "for word in \"$@\"; do [ -z \"${FAIL_ON:-}\" ] || [ \"$word\" != \"$FAIL_ON\" ] || exit 3; done\n";
        test_support::write_file(
            root / "scripts/check-macho",
            "#!/bin/sh\n" + record_path + "exec '" ORVANE_SOURCE_DIR "/scripts/check-macho' \"$@\"\n", true);
        test_support::write_file(tools / "uname", "#!/bin/sh\necho Darwin\n", true);
        test_support::write_file(tools / "xattr", "#!/bin/sh\n" + record, true);
        for (const char* name : {"codesign", "spctl"}) {
            test_support::write_file(tools / name, "#!/bin/sh\n" + record + fail_on, true);
        }
        test_support::write_file(tools / "ln", "#!/bin/sh\n" + record + "exec /bin/ln \"$@\"\n", true);
        test_support::write_file(tools / "xcrun",
                                 "#!/bin/sh\n" + record +
                                     "case \"$1 $2\" in\n"
                                     "  'notarytool submit') printf '{\"id\":\"%s\",\"message\":\"Processing "
                                     "complete\",\"status\":\"%s\"}\\n' '" +
                                     kSubmission +
                                     "' \"${NOTARY_STATUS:-Accepted}\" ;;\n"
                                     "  'notarytool log') echo '" +
                                     kNotaryLog +
                                     "' ;;\n"
                                     "esac\n",
                                 true);
        test_support::write_file(root / "mounted-orvane-cli",
                                 "#!/bin/sh\n" + record_path +
                                     "printf '%s\\n' \"${CLI_VERSION_OUTPUT-orvane 1.4.2}\"\n"
                                     "exit \"${CLI_VERSION_STATUS:-0}\"\n",
                                 true);
        test_support::write_file(
            tools / "hdiutil",
            "#!/bin/bash\n" + record +
                "case $1 in\n"
                "  create) while [ $# -gt 0 ] && [ \"$1\" != -srcfolder ]; do shift; done\n"
                "    for entry in \"$2\"/* \"$2\"/.[!.]*; do\n"
                "      [ -e \"$entry\" ] || [ -L \"$entry\" ] || continue\n"
                "      if [ -L \"$entry\" ]; then echo \"${entry##*/} -> $(readlink \"$entry\")\";\n"
                "      elif [ -d \"$entry\" ]; then echo \"${entry##*/}/\"; else echo \"${entry##*/}\"; fi\n"
                "    done >" +
                in_quotes(image_listing) +
                " ;;\n"
                "  attach) while [ $# -gt 0 ] && [ \"$1\" != -mountpoint ]; do shift; done\n"
                "    mkdir -p \"$2/Orvane.app/Contents/MacOS\"\n"
                "    cp " +
                in_quotes(root / "mounted-orvane-cli") +
                " \"$2/Orvane.app/Contents/MacOS/orvane-cli\" ;;\n"
                "esac\n",
            true);
        test_support::write_file(tools / "cmake",
                                 "#!/bin/sh\n" + record +
                                     "case \" $* \" in\n"
                                     "  *' -P '*) exec '" ORVANE_CMAKE
                                     "' \"$@\" ;;\n"
                                     "  *' --build '*) mkdir -p \"$2/desktop\" \"$2/launcher\"\n"
                                     "    cp " +
                                     in_quotes(built_executable) + " \"$2/desktop/orvane-desktop\"\n    cp " +
                                     in_quotes(built_executable) + " \"$2/launcher/orvane-cli\" ;;\n" + "esac\n",
                                 true);
    }

    // package-macos of the checkout, with the stand-ins first on the search path.
    test_support::Outcome run(const FakeTool& tool, const fs::path& node, const Words& args,
                              std::vector<std::string> changes = {}) const {
        changes.push_back("PATH=" + tools.string() + ":" + std::getenv("PATH"));
        return package_macos(root, tool, node.string(), args, changes);
    }

    // What the stand-ins wrote down, one command a line.
    std::vector<Words> ran() const { return split_records(read_text(log)); }

    fs::path root, tools, log, image_listing;
    fs::path build = root / "build/macos";
    fs::path bundle = build / "image/Orvane.app";
    fs::path mount = build / "mounted";
    fs::path dmg = build / "Orvane_0.2.3_arm64.dmg";
};

}  // namespace orvane::bundle_tests
