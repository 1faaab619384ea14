// scripts/install-deps, the Makefile and scripts/run-app as a Mac runs them:
// uname says Darwin, and xcode-select, clang++, brew and sysctl are
// stand-ins that keep the state the real tools would (the command-line
// tools there or not, the formulae installed) and write down what brew is
// asked to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "scratch_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using test_support::write_file;

// The install-deps and run-app scripts and the Makefile are used in place from the source tree;
// only the tools they look up by name are replaced.
const fs::path SOURCE = ORVANE_SOURCE_DIR;

// The stand-ins, each reading its state from $STATE.
constexpr const char* UNAME = R"(#!/bin/sh
[ "${1:-}" = -m ] && echo arm64 || cat "$STATE/system"
)";
// Answers `-p` only while developer-dir exists; any other question, or a missing file, falls
// through to the error and status 2.
constexpr const char* XCODE_SELECT = R"(#!/bin/sh
if [ "$1" = -p ] && [ -e "$STATE/developer-dir" ]; then echo /Library/Developer/CommandLineTools; exit 0; fi
echo "xcode-select: error: unable to get active developer directory" >&2
exit 2
)";
// Looks at a different state file than xcode-select does, so a test can have the developer
// directory there while the compilers are gone.
constexpr const char* CLANG = R"(#!/bin/sh
[ -e "$STATE/command-line-tools" ] || { echo "clang++: no developer tools were found" >&2; exit 1; }
echo "Apple clang version 16.0.0"
)";
// Each call is logged before it is judged, so even a refused one leaves a trace. Listing a formula
// that has no file ends with status 1, since the failed test is the script's last command.
// Installing drops the first two arguments and makes one file per remaining name, so a later
// listing finds what an earlier install added. Any other request fails with status 1.
constexpr const char* BREW = R"(#!/bin/sh
echo "brew $*" >>"$STATE/brew.log"
case "$1 $2 $3" in
  "list --formula --versions") [ -e "$STATE/formulae/$4" ] && echo "$4 1.0" ;;
  "install --formula "*) shift 2; for f in "$@"; do : >"$STATE/formulae/$f"; done ;;
  *) echo "brew: unexpected $*" >&2; exit 1 ;;
esac
)";
// The 10 given here is the job count that the expected `ctest --preset mac -j 10` line carries;
// any other query prints nothing and fails.
constexpr const char* SYSCTL = R"(#!/bin/sh
[ "$*" = "-n hw.ncpu" ] && echo 10
)";

// A Mac, as the front door sees it: a search path of the stand-ins and a
// few of this machine's basic tools, and the stand-ins' state.
struct Mac {
    // Must stay declared before bin and state: members are initialised in declaration order, and
    // both paths are built from it.
    ScratchDir scratch;
    fs::path bin = scratch / "bin";
    fs::path state = scratch / "state";

    // Starts with no command-line tools and no formulae; tests add them through
    // command_line_tools() and formula(). With `with_brew` false no brew is put in the folder at
    // all, so looking it up by name fails.
    explicit Mac(bool with_brew = true, const char* system = "Darwin") {
        fs::create_directories(state / "formulae");
        write_file(state / "system", std::string(system) + "\n");
        write_file(bin / "uname", UNAME, true);
        write_file(bin / "xcode-select", XCODE_SELECT, true);
        write_file(bin / "clang++", CLANG, true);
        write_file(bin / "sysctl", SYSCTL, true);
        if (with_brew) write_file(bin / "brew", BREW, true);
        // These are linked one by one because bin is the whole search path: a brew or clang++
        // installed on the machine running the tests is not found by name. A tool that neither
        // folder has is skipped.
        for (const char* tool : {"bash", "sh", "cat", "dirname", "sort", "tr", "make", "nproc", "grep"}) {
            for (const fs::path folder : {"/usr/bin", "/bin"}) {
                if (!fs::exists(folder / tool)) continue;
                fs::create_symlink(folder / tool, bin / tool);
                // Stop at the first folder that has the tool. Where both /usr/bin and /bin hold
                // it, a second create_symlink would throw because the link already exists.
                break;
            }
        }
    }
    // The tools' folder set (what xcode-select answers) and, unless left
    // behind by a removed install, the compilers in it.
    void command_line_tools(bool compilers = true) const {
        write_file(state / "developer-dir", "");
        if (compilers) write_file(state / "command-line-tools", "");
    }
    void formula(const std::string& name) const { write_file(state / "formulae" / name, ""); }
    // Gives "" when there is no log to read, so a test can compare with "" to show that brew was
    // not called.
    std::string brew_log() const { return test_support::read_file(state / "brew.log").value_or(""); }

    // Appends its own three variables to those the caller passes. If the program cannot start, the
    // failure is recorded and a default Outcome returned: gtest's ASSERT macros need a function
    // returning void, so the caller carries on with its own checks.
    test_support::Outcome run(const std::vector<std::string>& argv, std::vector<std::string> env = {}) const {
        env.insert(env.end(), {"PATH=" + bin.string(), "STATE=" + state.string(), "HOME=" + scratch.path().string()});
        auto outcome = test_support::run_process({.program = argv.front(), .argv = argv, .env = env});
        if (!outcome) ADD_FAILURE() << argv.front() << " did not start: " << outcome.error();
        return outcome.value_or(test_support::Outcome{});
    }
    test_support::Outcome install_deps(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {(SOURCE / "scripts/install-deps").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }
};

// Each case gets a fresh Mac, so formulae installed for one case cannot satisfy the next.
TEST(InstallDepsOnAMac, InstallsWhatIsMissingWithHomebrew) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> installed;  // formulae there before
        std::string installs;                // the brew install asked for, or ""
    };
    // For example, the run set is cmake, ninja and node; with ninja already there, the one
    // expected call names cmake and node, in that order.
    const Case cases[] = {
        {"nothing there: make test's set", {}, {}, "brew install --formula cmake googletest llvm ninja node\n"},
        {"some there", {"test"}, {"cmake", "node"}, "brew install --formula googletest llvm ninja\n"},
        {"make run's set", {"run"}, {"ninja"}, "brew install --formula cmake node\n"},
        {"everything there", {"run", "test"}, {"cmake", "googletest", "llvm", "ninja", "node"}, ""},
    };
    for (const Case& c : cases) {
        Mac mac;
        mac.command_line_tools();
        for (const std::string& formula : c.installed) mac.formula(formula);
        const auto outcome = mac.install_deps(c.args);
        EXPECT_EQ(outcome.exit_status, 0) << c.name << "\n" << outcome.err;
        std::string installs;
        const std::string log = mac.brew_log();
        // The log also holds the listing queries, so only the install lines are picked out. They
        // are joined, so two separate installs would not match the single line expected.
        for (std::size_t at = log.find("brew install"); at != std::string::npos;
             at = log.find("brew install", at + 1)) {
            // The length takes in the newline: a line starting at 40 with its newline at 73 gives
            // 73 + 1 - 40 = 34 characters.
            installs += log.substr(at, log.find('\n', at) + 1 - at);
        }
        EXPECT_EQ(installs, c.installs) << c.name;
        EXPECT_EQ(outcome.err, "") << c.name;
        // Asked again, it finds everything there and installs nothing.
        const auto again = mac.install_deps(c.args);
        EXPECT_EQ(again.exit_status, 0) << c.name;
        EXPECT_EQ(again.out, "") << c.name;
    }
}

// Checks the exit status and the whole of stderr, so a changed word or an extra line fails the
// case.
TEST(InstallDepsOnAMac, SaysWhatToDoWhenItCannotInstall) {
    struct Case {
        const char* name;
        int command_line_tools;  // 0: none; 1: the folder alone; 2: with its compilers
        bool brew;
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"no command-line tools",
         0,
         true,
         {"test"},
         1,
         "install-deps: Xcode's command-line tools are missing: run 'xcode-select --install', then try again.\n"},
        {"their folder left by a removed install",
         1,
         true,
         {"run"},
         1,
         "install-deps: Xcode's command-line tools are missing: run 'xcode-select --install', then try again.\n"},
        {"no Homebrew",
         2,
         false,
         {"test"},
         1,
         "install-deps: Homebrew is missing (https://brew.sh): install it, or install cmake googletest llvm ninja "
         "node another way, then try again.\n"
         "install-deps: with Homebrew: brew install cmake googletest llvm ninja node\n"},
        {"a check of Linux's",
         2,
         true,
         {"mac-cross"},
         2,
         "install-deps: the 'mac-cross' set is a check that runs on Linux; on a Mac, 'make run' and 'make test' "
         "build and test the Cocoa app itself\n"},
    };
    for (const Case& c : cases) {
        Mac mac(c.brew);
        // 0 writes neither state file, 1 passes false and writes only developer-dir, and 2 writes
        // both.
        if (c.command_line_tools != 0) mac.command_line_tools(c.command_line_tools == 2);
        const auto outcome = mac.install_deps(c.args);
        EXPECT_EQ(outcome.exit_status, c.status) << c.name;
        EXPECT_EQ(outcome.err, c.says) << c.name;
        // Listing queries would be allowed here; what must not appear is an install, even in the
        // cases where brew is available.
        EXPECT_EQ(mac.brew_log().find("install"), std::string::npos) << c.name;
    }
}

// No command-line tools are set up, and the log must stay empty: listing a set has to work without
// them and without asking brew.
TEST(InstallDepsOnAMac, ListsTheFormulaeOfASet) {
    Mac mac;
    const auto outcome = mac.install_deps({"--list", "run"});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "(Xcode's command-line tools)\ncmake\nninja\nnode\n");
    EXPECT_EQ(mac.brew_log(), "");
}

// What `make -n` would run for a target, on the system the stand-in uname
// names.
std::string planned(const char* system, const char* target) {
    // With -n make prints the recipe lines instead of running them, so the plan can be compared as
    // text without a build. A non-zero status is reported here, yet the output is still returned
    // for the caller to compare.
    Mac mac(true, system);
    const auto outcome = mac.run({"/usr/bin/make", "-s", "-n", "--no-print-directory", "-C", SOURCE.string(), target});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    return outcome.out;
}

TEST(MakefileOnAMac, BuildsRunsAndTestsTheMacPreset) {
    struct Case {
        const char* system;
        const char* target;
        std::string plan;
    };
    // The test and smoke plans look in the cache for tests switched ON, so a tree configured with
    // them OFF is configured again. The run plan only needs the cache file to exist, so it accepts
    // a tree configured either way.
    const Case cases[] = {
        {"Darwin", "test",
         "scripts/install-deps test\n"
         "grep -qs '^ORVANE_BUILD_TESTS:BOOL=ON' build/mac/CMakeCache.txt || cmake --preset mac "
         "-DORVANE_BUILD_TESTS=ON\n"
         "cmake --build --preset mac\n"
         "ctest --preset mac -j 10\n"},
        {"Darwin", "run",
         "scripts/install-deps run\n"
         "test -f build/mac/CMakeCache.txt || cmake --preset mac -DORVANE_BUILD_TESTS=OFF\n"
         "cmake --build --preset mac --target bundle\n"
         "scripts/run-app build/mac\n"},
        {"Darwin", "smoke",
         "scripts/install-deps test\n"
         "grep -qs '^ORVANE_BUILD_TESTS:BOOL=ON' build/mac/CMakeCache.txt || cmake --preset mac "
         "-DORVANE_BUILD_TESTS=ON\n"
         "cmake --build --preset mac --target bundle fake-viewer\n"
         "scripts/smoke build/mac\n"},
        // Linux keeps its own.
        {"Linux", "run",
         "scripts/install-deps run\n"
         "test -f build/dev/CMakeCache.txt || cmake --preset dev -DORVANE_BUILD_TESTS=OFF\n"
         "cmake --build --preset dev --target bundle\n"
         "scripts/run-app build/dev\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(planned(c.system, c.target), c.plan) << c.system << " " << c.target;
}

// On a Mac the session's window server is always there: the app starts
// directly, never inside a virtual display, also under CI.
TEST(RunAppOnAMac, StartsTheStagedAppItself) {
    Mac mac;
    const fs::path build = mac.scratch / "build";
    // The staged app is a script that prints its own path, so the output shows which file was
    // started.
    write_file(build / "Orvane.app/Contents/MacOS/orvane-desktop", "#!/bin/sh\necho \"started $0\"\n", true);
    const auto outcome = mac.run({(SOURCE / "scripts/run-app").string(), build.string()}, {"CI=true"});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    // An exact match, so anything else run-app printed to stdout would fail the test too.
    EXPECT_EQ(outcome.out, "started " + (build / "Orvane.app/Contents/MacOS/orvane-desktop").string() + "\n");
}

}  // namespace
}  // namespace orvane
