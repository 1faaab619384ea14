// Running scripts/package-macos from the tests: its inputs (a tool folder and
// a runtime of real Mach-O files), its settings, the commands a dry run prints
// split into words as bash reads them, and a run "on a Mac" whose Mac tools
// are stand-ins that write their words down and keep the state the real
// tools would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fake_tool.hpp"
#include "macho_fixtures.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane::bundle_tests {

using Words = std::vector<std::string>;

inline constexpr const char* kIdentity = "Developer ID Application: Example (ABCDE12345)";

// The signing settings package-macos needs, as a shell prefix.
inline constexpr const char* kSigningSettings =
    "ORVANE_SIGNING_IDENTITY='Developer ID Application: Example (ABCDE12345)' ORVANE_TEAM_ID=ABCDE12345 "
    "ORVANE_NOTARY_PROFILE=orvane-notary ORVANE_MACOS_NODE=/opt/node-arm64/bin/node ";

// What every signature is verified against: a Developer ID certificate
// (Apple's anchor, the Developer ID intermediate and leaf markers) of the team.
inline constexpr const char* kRequirement =
    "-R=anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] /* exists */ and certificate "
    "leaf[field.1.2.840.113635.100.6.1.13] /* exists */ and certificate leaf[subject.OU] = \"ABCDE12345\"";

// The release's inputs: the tool's folders (FakeTool) with real Mach-O files
// where FakeTool puts their first bytes alone (arm64 for macOS 12.0 linking
// libSystem; the universal one with x86_64 beside), and an arm64 runtime for
// macOS 12.0.
struct ReleaseInputs {
    explicit ReleaseInputs(const fs::path& at) : fixtures(at / "fixtures"), tool(at) {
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
    MachOFixtures fixtures;
    FakeTool tool;
    fs::path node = fixtures.arm64_executable("12.0");
};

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
// Mac's tools, put first on the search path. uname says Darwin; xattr, spctl,
// security, xcodebuild, xcrun, codesign, hdiutil, ln and cmake write their
// words down as the lines of `log` (cmake only the configure, the build and
// the staging: its runs that read the manifest or a package.json pass through
// unwritten), and so does scripts/check-macho before the real one checks. They
// answer as a Mac's would:
//   - cmake stages for real (its build writes `built_executable` as
//     orvane-desktop, its orphan guard orvane-guard and orvane-cli) and ln links;
//   - security find-identity lists $IDENTITY_LISTING, or kIdentity alone;
//     xcodebuild -version prints Xcode 15.4, xcrun --show-sdk-version 14.5;
//   - codesign keeps what it signed in `codesign_state`: it refuses to sign a
//     bundle while a Mach-O file under its Contents (but the main executable)
//     is unsigned, fails to verify a bundle (or the app in the image) when
//     anything inside was signed after it, and -dvvv shows the runtime flag,
//     a Timestamp= (a Signed Time= for the file named by $NO_TIMESTAMP_FOR)
//     and a CDHash; signing fails with $CODESIGN_ERROR on standard error when
//     that is set;
//   - hdiutil create lists the folder the image is made from (its entries,
//     "name/" for a folder, "name -> target" for a link) into `image_listing`;
//     hdiutil attach puts an Orvane.app into the -mountpoint folder (and fails
//     while a volume is attached there, which mount then lists) whose
//     orvane-cli writes its words down (by its whole path, as it was run) and
//     its environment into `start_environment`, then prints "orvane 1.4.2", or
//     $CLI_VERSION_OUTPUT, exiting with $CLI_VERSION_STATUS (0), or sleeps
//     $CLI_VERSION_SLEEP seconds first; hdiutil detach answers "Resource busy"
//     the first $HDIUTIL_BUSY times, and also to -force when $HDIUTIL_STUCK is set;
//   - xcrun notarytool submit prints a JSON result with $NOTARY_STATUS
//     (Accepted) for the submission kSubmission, or fails with $NOTARY_ERROR;
//     notarytool log prints kNotaryLog;
//   - codesign and spctl fail (status 3) when one of their words is $FAIL_ON.
struct MacRun {
    static constexpr const char* kSubmission = "2d5f1c1e-7c1b-4f7e-9a43-000000000021";
    static constexpr const char* kNotaryLog = "{\"status\": \"Invalid\", \"issues\": [{\"message\": \"not signed\"}]}";

    MacRun(const fs::path& at, const fs::path& built_executable)
        : root(at / "checkout"),
          tools(at / "mac-tools"),
          log(at / "commands"),
          image_listing(at / "image-listing"),
          start_environment(at / "start-environment"),
          codesign_state(at / "codesign-state"),
          hdiutil_state(at / "hdiutil-state") {
        for (const char* file :
             {"scripts/package-macos", "scripts/lib/macho.sh", "cmake/stage_bundle.cmake", "cmake/json_field.cmake",
              "desktop/manifest.json", "desktop/bundle/layout.h", "desktop/Info.plist.in", "desktop/icons/icon.icns",
              "desktop/entitlements-sidecar.plist"}) {
            fs::create_directories((root / file).parent_path());
            fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / file, root / file);
        }
        fs::create_directories(codesign_state);
        fs::create_directories(hdiutil_state);
        const auto recorder = [&](const std::string& name) {
            return "printf '%s\\037' " + name + " \"$@\" >>" + in_quotes(log) + "; printf '\\n' >>" + in_quotes(log) +
                   "\n";
        };
        const std::string write_down = recorder("\"${0##*/}\"");  // by its name, as found on the search path
        const std::string record_path = recorder("\"$0\"");       // by its path, as it was run
        const std::string fail_on =
            "for word in \"$@\"; do [ -z \"${FAIL_ON:-}\" ] || [ \"$word\" != \"$FAIL_ON\" ] || exit 3; done\n";
        const auto tool = [&](const char* name, const std::string& body) {
            test_support::write_file(tools / name, "#!/bin/bash\n" + body, true);
        };
        test_support::write_file(
            root / "scripts/check-macho",
            "#!/bin/sh\n" + record_path + "exec '" ORVANE_SOURCE_DIR "/scripts/check-macho' \"$@\"\n", true);
        tool("uname", "echo Darwin\n");
        tool("xattr", write_down);
        tool("spctl", write_down + fail_on);
        tool("ln", write_down + "exec /bin/ln \"$@\"\n");
        tool("security", write_down +
                             "printf '%s\\n' \"${IDENTITY_LISTING-  1) 0123456789ABCDEF0123456789ABCDEF01234567 \\\"" +
                             kIdentity + "\\\"\n     1 valid identities found}\"\n");
        tool("xcodebuild", write_down + "printf 'Xcode 15.4\\nBuild version 15F31d\\n'\n");
        tool("xcrun", write_down +
                          "case \"$1 $2\" in\n"
                          "  '--show-sdk-version ') echo 14.5 ;;\n"
                          "  'notarytool submit')\n"
                          "    if [ -n \"${NOTARY_ERROR:-}\" ]; then echo \"$NOTARY_ERROR\" >&2; exit 69; fi\n"
                          "    printf '{\"id\":\"%s\",\"message\":\"Processing complete\",\"status\":\"%s\"}\\n' '" +
                          kSubmission +
                          "' \"${NOTARY_STATUS:-Accepted}\" ;;\n"
                          "  'notarytool log') echo '" +
                          kNotaryLog +
                          "' ;;\n"
                          "esac\n");
        // codesign: each signed path a line of `signed`, its options a file
        // in `options/` named by the path's hash; `bundle` holds the signed
        // bundle's path, `late` what was signed inside it after it.
        const std::string state = in_quotes(codesign_state);
        tool(
            "codesign",
            write_down + fail_on + "state=" + state +
                "\n"
                "path=${!#}\n"
                "key() { printf '%s' \"$1\" | sha1sum | cut -c1-40; }\n"
                // Mach-O code as LLVM's reader takes it, as codesign would.
                "is_macho() { \"$(command -v llvm-lipo-19 || command -v llvm-lipo)\" -archs \"$1\" >/dev/null 2>&1; }\n"
                // A bundle, or the app in the image, stands for the staged bundle.
                "bundle_ok() {\n"
                "  [ -s \"$state/bundle\" ] || { echo \"$path: code object is not signed at all\" >&2; return 1; }\n"
                "  if [ -s \"$state/late\" ]; then\n"
                "    echo \"$path: a sealed resource is missing or invalid\" >&2\n"
                "    sed 's/^/file modified: /' \"$state/late\" >&2; return 1\n"
                "  fi\n"
                "}\n"
                "case \" $* \" in\n"
                "  *' --verify '*)\n"
                "    if [ -d \"$path\" ]; then bundle_ok || exit 1\n"
                "    else grep -qxF \"$path\" \"$state/signed\" 2>/dev/null ||"
                " { echo \"$path: code object is not signed at all\" >&2; exit 1; }; fi ;;\n"
                "  *' -dvvv '*)\n"
                "    [ -f \"$state/options/$(key \"$path\")\" ] ||"
                " { echo \"$path: code object is not signed at all\" >&2; exit 1; }\n"
                "    options=$(cat \"$state/options/$(key \"$path\")\")\n"
                "    echo \"Executable=$path\" >&2\n"
                "    case $options in\n"
                "      *runtime*) echo 'CodeDirectory v=20500 size=512 flags=0x10000(runtime) hashes=5+7 "
                "location=embedded' >&2 ;;\n"
                "      *) echo 'CodeDirectory v=20500 size=512 flags=0x0(none) hashes=5+7 location=embedded' >&2 ;;\n"
                "    esac\n"
                "    echo 'Authority=Developer ID Application: Example (ABCDE12345)' >&2\n"
                "    case $options in\n"
                "      *timestamp*) echo 'Timestamp=Mar 3, 2025 at 10:00:00' >&2 ;;\n"
                "      *) echo 'Signed Time=Mar 3, 2025 at 10:00:00' >&2 ;;\n"
                "    esac\n"
                "    echo \"CDHash=$(key \"cdhash $path\")\" >&2 ;;\n"
                "  *' --sign '*)\n"
                "    if [ -n \"${CODESIGN_ERROR:-}\" ]; then echo \"$path: $CODESIGN_ERROR\" >&2; exit 1; fi\n"
                "    if [ -d \"$path\" ]; then\n"
                "      main=$(sed -n '/CFBundleExecutable/{n;s/.*<string>\\(.*\\)<\\/string>.*/\\1/p;}' "
                "\"$path/Contents/Info.plist\")\n"
                "      while IFS= read -r file; do\n"
                "        [ \"$file\" != \"$path/Contents/MacOS/$main\" ] && is_macho \"$file\" || continue\n"
                "        if ! grep -qxF \"$file\" \"$state/signed\" 2>/dev/null; then\n"
                "          echo \"$path: code object is not signed at all\" >&2\n"
                "          echo \"In subcomponent: $file\" >&2; exit 1\n"
                "        fi\n"
                "      done < <(find \"$path/Contents\" -type f)\n"
                "      echo \"$path\" >\"$state/bundle\"\n"
                "    elif [ -s \"$state/bundle\" ]; then\n"
                "      case $path in \"$(cat \"$state/bundle\")\"/*) echo \"$path\" >>\"$state/late\" ;; esac\n"
                "    fi\n"
                "    options=signed\n"
                "    case \" $* \" in *' --options runtime '*) options=\"$options runtime\" ;; esac\n"
                "    case \" $* \" in *' --timestamp '*)\n"
                "      [ \"$path\" = \"${NO_TIMESTAMP_FOR:-}\" ] || options=\"$options timestamp\" ;; esac\n"
                "    mkdir -p \"$state/options\"\n"
                "    echo \"$options\" >\"$state/options/$(key \"$path\")\"\n"
                "    echo \"$path\" >>\"$state/signed\" ;;\n"
                "esac\n");
        // hdiutil: `attached` holds the mount point of the attached image,
        // `busy` how many times detach answered busy.
        const std::string hstate = in_quotes(hdiutil_state);
        tool("mount",
             "echo '/dev/disk3s1s1 on / (apfs, sealed, local, read-only, journaled)'\n"
             "[ ! -s " +
                 hstate + "/attached ] || echo \"/dev/disk4s1 on $(cat " + hstate +
                 "/attached) (hfs, local, nodev, nosuid, read-only, noowners, mounted by tester)\"\n");
        tool("hdiutil",
             write_down + "state=" + hstate +
                 "\n"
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
                 "    if [ -s \"$state/attached\" ]; then echo 'hdiutil: attach failed - Resource busy' >&2; exit 16; "
                 "fi\n"
                 "    cli=\"$2/Orvane.app/Contents/MacOS/orvane-cli\"\n"
                 "    mkdir -p \"${cli%/*}\"\n"
                 "    cp " +
                 in_quotes(root / "mounted-orvane-cli") +
                 " \"$cli\"\n"
                 "    printf 'sleep=%q\\noutput=%q\\nstatus=%q\\n' \"${CLI_VERSION_SLEEP:-}\" "
                 "\"${CLI_VERSION_OUTPUT-orvane 1.4.2}\" \"${CLI_VERSION_STATUS:-0}\" >\"${cli%/*}/answer\"\n"
                 "    echo \"$2\" >\"$state/attached\" ;;\n"
                 "  detach)\n"
                 "    busy=$(cat \"$state/busy\" 2>/dev/null || echo 0)\n"
                 "    if [ -n \"${HDIUTIL_STUCK:-}\" ] || { [ \"$2\" != -force ] && [ \"$busy\" -lt "
                 "\"${HDIUTIL_BUSY:-0}\" ]; }; then\n"
                 "      echo $((busy + 1)) >\"$state/busy\"\n"
                 "      echo 'hdiutil: couldn'\\''t unmount \"disk4\" - Resource busy' >&2; exit 16\n"
                 "    fi\n"
                 "    rm -rf \"$(cat \"$state/attached\")/Orvane.app\"; : >\"$state/attached\"\n"
                 "    echo '\"disk4\" ejected.' ;;\n"
                 "esac\n");
        // The app's orvane-cli in the attached image: it answers as hdiutil
        // attach, which sees the caller's environment, wrote down beside it.
        test_support::write_file(root / "mounted-orvane-cli",
                                 "#!/bin/bash\n" + record_path + "env >" + in_quotes(start_environment) +
                                     "\n"
                                     ". \"${0%/*}/answer\"\n"
                                     "[ -z \"$sleep\" ] || exec sleep \"$sleep\"\n"
                                     "printf '%s\\n' \"$output\"\n"
                                     "exit \"$status\"\n",
                                 true);
        tool("cmake",
             "case \" $* \" in\n"
             "  *' -DPREVIEW=ON '* | *'/cmake/json_field.cmake '*) exec '" ORVANE_CMAKE
             "' \"$@\" ;;\n"
             "esac\n" +
                 write_down +
                 "case \" $* \" in\n"
                 "  *' -P '*) exec '" ORVANE_CMAKE
                 "' \"$@\" ;;\n"
                 "  *' --build '*) mkdir -p \"$2/desktop\" \"$2/launcher\"\n"
                 "    cp " +
                 in_quotes(built_executable) + " \"$2/desktop/orvane-desktop\"\n    cp " + in_quotes(built_executable) +
                 " \"$2/desktop/orvane-guard\"\n    cp " + in_quotes(built_executable) +
                 " \"$2/launcher/orvane-cli\" ;;\n" + "esac\n");
    }

    // package-macos of the checkout, with the stand-ins first on the search
    // path, and the waits between detach tries cut to nothing.
    test_support::Outcome run(const FakeTool& tool, const fs::path& node, const Words& args,
                              std::vector<std::string> changes = {}) const {
        changes.insert(changes.begin(),
                       {"PATH=" + tools.string() + ":" + std::getenv("PATH"), "ORVANE_DETACH_PAUSE=0"});
        return package_macos(root, tool, node.string(), args, changes);
    }

    // What the stand-ins wrote down, one command a line.
    std::vector<Words> ran() const { return split_records(read_text(log)); }

    // A volume left attached at the mount point, as by an earlier run.
    void attach_before() const {
        fs::create_directories(mount / "Orvane.app");
        test_support::write_file(hdiutil_state / "attached", mount.string() + "\n");
    }
    bool attached() const { return !read_text(hdiutil_state / "attached").empty(); }

    fs::path root, tools, log, image_listing, start_environment, codesign_state, hdiutil_state;
    fs::path build = root / "build/macos";
    fs::path bundle = build / "image/Orvane.app";
    fs::path mount = build / "mounted";
    fs::path dmg = build / "Orvane_0.2.3_arm64.dmg";
    fs::path record = build / "Orvane_0.2.3_arm64.release.txt";
};

}  // namespace orvane::bundle_tests
