/*
 * Checks how a viewer start is put together and carried out. viewer_launch turns a runtime, a
 * port, a search path and an assets directory into a program, its arguments and a list of
 * environment changes; apply_environment_changes merges such a list into an environment;
 * start_viewer runs the result, and launch_viewer goes the whole way from StartInputs. Where a
 * child is run, it writes what it sees to a record file, which is read back only after the child
 * has been waited for, so that the record is complete.
 */
#include "viewer/launch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "sys/process.hpp"
#include "test_support.hpp"
#include "viewer/start_inputs.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_records;

// Compares whole entries, so looking for "PATH=/a" does not match "PATH=/a:/b".
bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::ranges::find(list, item) != list.end();
}

TEST(ViewerLaunch, CommandLineShapes) {
    const auto bundled =
        viewer_launch({"/App/Contents/MacOS/orvane-sidecar", "/App/Contents/Resources/cli-runtime/dist/index.js"},
                      17872, std::nullopt, std::nullopt);
    EXPECT_EQ(bundled.program, "/App/Contents/MacOS/orvane-sidecar");
    EXPECT_EQ(bundled.arguments, (std::vector<std::string>{"/App/Contents/MacOS/orvane-sidecar",
                                                           "/App/Contents/Resources/cli-runtime/dist/index.js",
                                                           "viewer", "--port", "17872", "--no-open"}));
    // An entry that is present but empty keeps its place, giving six arguments; the nullopt below
    // adds none, giving five.
    EXPECT_EQ(viewer_launch({"node", ""}, 9, std::nullopt, std::nullopt).arguments,
              (std::vector<std::string>{"node", "", "viewer", "--port", "9", "--no-open"}));
    EXPECT_EQ(viewer_launch({"orvane", std::nullopt}, 65535, std::nullopt, std::nullopt).arguments,
              (std::vector<std::string>{"orvane", "viewer", "--port", "65535", "--no-open"}));
}

TEST(ViewerLaunch, EnvironmentChanges) {
    using Changes = std::vector<std::pair<std::string, std::string>>;
    // A search path or assets directory that is not given adds no change at all, rather than an
    // empty value, so whatever the child inherits under those names stays.
    EXPECT_EQ(viewer_launch({"orvane", {}}, 1, std::nullopt, std::nullopt).environment_changes,
              (Changes{{"ORVANE_VIEWER_DESKTOP", "1"}, {"ORVANE_DESKTOP_APP_VERSION", "0.2.3"}}));
    EXPECT_EQ(viewer_launch({"orvane", {}}, 1, "/bin:/x", "/App/Contents/Resources/pglite").environment_changes,
              (Changes{{"ORVANE_VIEWER_DESKTOP", "1"},
                       {"ORVANE_DESKTOP_APP_VERSION", "0.2.3"},
                       {"PATH", "/bin:/x"},
                       {"ORVANE_PGLITE_ASSETS", "/App/Contents/Resources/pglite"}}));
}

TEST(ApplyEnvironmentChanges, ReplacesInPlaceAndAppendsNew) {
    const std::vector<std::string> before = {"A=1", "PATH=/bin", "PATHX=keep", "ORVANE_VIEWER_PORT=9000", "B="};
    // PATH is replaced where it stands, at index 1, and PATHX stays because the whole name has to
    // match. The new name goes to the end, after "B=".
    EXPECT_EQ(apply_environment_changes(before, {{"PATH", "/new"}, {"ORVANE_VIEWER_DESKTOP", "1"}}),
              (std::vector<std::string>{"A=1", "PATH=/new", "PATHX=keep", "ORVANE_VIEWER_PORT=9000",
                                        "B=", "ORVANE_VIEWER_DESKTOP=1"}));
}

// Starts the fake viewer in "exit" mode, inheriting this process's
// environment with the fake's settings and `more`, and returns what it
// recorded.
class StartViewer : public ::testing::Test {
protected:
    // A failed start is recorded as a failure and gives empty records, since a fatal assertion
    // cannot be used in a function that returns a value.
    test_support::Records run(const ViewerLaunch& launch,
                              const std::vector<std::pair<std::string, std::string>>& more = {}) {
        std::vector<std::pair<std::string, std::string>> settings = {
            {"FAKE_VIEWER_MODE", "exit"}, {"FAKE_VIEWER_EXIT_CODE", "0"}, {"FAKE_VIEWER_RECORD", record_.string()}};
        settings.insert(settings.end(), more.begin(), more.end());
        auto child = start_viewer(launch, apply_environment_changes(sys::current_environment(), settings));
        EXPECT_TRUE(child) << (child ? "" : child.error());
        if (!child) return {};
        child->wait();
        return read_records(record_);
    }

    test_support::ScratchDir scratch_;
    // Has to be declared after scratch_: members are initialized in order of declaration, and this
    // path is built from that directory.
    fs::path record_ = scratch_ / "record";
};

TEST_F(StartViewer, ChildGetsItsArgumentsEnvironmentAndOnlyThreeStreams) {
    // Whatever this process holds open, the child must not see it.
    const int stray = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
    // A number below 3 would mean that a standard stream was closed, and the stray descriptor
    // could not be told from the child's own three.
    ASSERT_GE(stray, 3);
    ::signal(SIGPIPE, SIG_IGN);
    // A blocked signal, like an ignored SIGPIPE, is carried through fork and exec. The child would
    // start with both unless the launch resets them, which the "default" and "0" in its record
    // show.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);

    const std::string fake = test_support::fake_viewer_path();
    const auto records =
        run(viewer_launch({fake, "entry.js"}, 17872, "/search:/path", "/assets dir"), {{"ORVANE_VIEWER_PORT", "9999"}});

    // The process-wide state is put back before the checks, so that tests run later in this
    // process do not inherit it.
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::close(stray);

    EXPECT_EQ(records.args, (std::vector<std::string>{fake, "entry.js", "viewer", "--port", "17872", "--no-open"}));
    EXPECT_TRUE(has(records.env, "ORVANE_VIEWER_DESKTOP=1"));
    EXPECT_TRUE(has(records.env, "ORVANE_DESKTOP_APP_VERSION=0.2.3"));
    EXPECT_TRUE(has(records.env, "PATH=/search:/path"));
    EXPECT_TRUE(has(records.env, "ORVANE_PGLITE_ASSETS=/assets dir"));
    EXPECT_TRUE(has(records.env, "ORVANE_VIEWER_PORT=9999"));  // the user's value passes through
    EXPECT_TRUE(has(records.env, "FAKE_VIEWER_MODE=exit"));    // the rest is inherited whole
    EXPECT_EQ(records.fds, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(records.sigpipe, "default");
    EXPECT_EQ(records.blocked, "0");
}

TEST_F(StartViewer, StandardStreamsAreTheNullDevice) {
    // A shell takes the fake viewer's place to inspect its own streams. It writes NUL-ended "arg="
    // entries to the same record file, so its findings come back as records.args: one for each
    // stream, then "logged" if both writes worked.
    const auto records =
        run({"/bin/sh",
             {"/bin/sh", "-c",
              // -ef: the same file (device and inode), where /dev/fd/N leads.
              "for fd in 0 1 2; do if [ /dev/fd/$fd -ef /dev/null ]; then s=/dev/null; else s=other; fi; "
              "printf 'arg=%s\\0' \"$s\" >> \"$FAKE_VIEWER_RECORD\"; done; "
              // A viewer that logs must not fail: its output and error take writes.
              "if echo out && echo err >&2; then printf 'arg=logged\\0' >> \"$FAKE_VIEWER_RECORD\"; fi"},
             {}});
    EXPECT_EQ(records.args, (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null", "logged"}));
}

TEST_F(StartViewer, UnsetPglitePassesTheUsersValueThrough) {
    // The last nullopt means that the launch has no assets directory of its own, so the value
    // already in the environment has to reach the child.
    const auto records =
        run(viewer_launch({test_support::fake_viewer_path(), std::nullopt}, 1, std::nullopt, std::nullopt),
            {{"ORVANE_PGLITE_ASSETS", "/user/assets"}});
    EXPECT_TRUE(has(records.env, "ORVANE_PGLITE_ASSETS=/user/assets"));
}

TEST_F(StartViewer, BareNameIsFoundInTheChildsSearchPathNotOurs) {
    const fs::path tools = scratch_ / "home/.volta/bin";
    fs::create_directories(tools);
    fs::create_symlink(test_support::fake_viewer_path(), tools / "node");
    const fs::path denied = scratch_ / "denied";
    test_support::write_file(denied / "node", "#!/bin/sh\nexit 9\n", false);  // present but not executable

    // This process's own PATH leads nowhere, so node can only be found through the search path
    // given to the launch.
    test_support::ScopedEnv path("PATH", "/nonexistent");
    // The lookup has to pass a directory that does not exist and one whose node cannot be executed
    // before it reaches the link in the third.
    const std::string search = (scratch_ / "missing").string() + ":" + denied.string() + ":" + tools.string();
    const auto records = run(viewer_launch({"node", "x.js"}, 5, search, std::nullopt));
    // The first argument stays the bare name, not the path where the program was found.
    EXPECT_EQ(records.args, (std::vector<std::string>{"node", "x.js", "viewer", "--port", "5", "--no-open"}));
}

TEST(StartViewerFailure, ReportsTheStartsOwnError) {
    test_support::ScratchDir scratch;
    test_support::write_file(scratch / "not-executable", "#!/bin/sh\n", false);
    fs::create_directories(scratch / "a-directory");
    // A program with a slash is used as it stands, so "/bin" plays no part in those cases; a bare
    // name is looked up in PATH. A file found there without execute permission is reported as
    // error 13, not as the error 2 of a missing one.
    const struct {
        std::string program;
        std::optional<std::string> path;
        std::string message;
    } cases[] = {
        {"orvane", "/nonexistent:/also-missing",
         "Could not launch the Orvane CLI viewer: No such file or directory (os error 2)"},
        {"orvane", std::nullopt, "Could not launch the Orvane CLI viewer: No such file or directory (os error 2)"},
        {(scratch / "missing").string(), "/bin",
         "Could not launch the Orvane CLI viewer: No such file or directory (os error 2)"},
        {(scratch / "not-executable").string(), "/bin",
         "Could not launch the Orvane CLI viewer: Permission denied (os error 13)"},
        {"not-executable", scratch.path().string(),
         "Could not launch the Orvane CLI viewer: Permission denied (os error 13)"},
        {(scratch / "a-directory").string(), "/bin",
         "Could not launch the Orvane CLI viewer: Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        // The launch leaves PATH as inherited: the bare name is looked up there.
        std::vector<std::string> inherited;
        // The case without a path gets an environment with no PATH entry at all, which is not the
        // same as an empty one.
        if (c.path) inherited.push_back("PATH=" + *c.path);
        const auto child =
            start_viewer(viewer_launch({c.program, std::nullopt}, 1, std::nullopt, std::nullopt), inherited);
        ASSERT_FALSE(child) << c.program;
        EXPECT_EQ(child.error(), c.message) << c.program;
    }
    // No child was left behind by any of them.
    errno = 0;
    // This fails with ECHILD only when the process has no children whatever. A running child would
    // give 0 and a zombie its pid, so a child left unreaped by an earlier test in this process
    // would show up here too.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(LaunchViewer, UsesTheNodeOverrideAndExtendedPath) {
    test_support::ScratchDir scratch;
    const fs::path record = scratch / "record";
    // Of the directories added after the inputs' PATH, .local/bin under the home is the first;
    // /nonexistent before it holds no node.
    const fs::path tools = scratch / "home/.local/bin";
    fs::create_directories(tools);
    fs::create_symlink(test_support::fake_viewer_path(), tools / "node");

    // The search path comes from the inputs' PATH and HOME, whatever the
    // inherited environment says; the rest of that environment passes.
    const StartInputs inputs{
        .runtime = {.node_entry = "/entry.js"},
        .path = "/nonexistent",
        .home = (scratch / "home").string(),
        .environment = {"PATH=/elsewhere", "HOME=/elsewhere", "FAKE_VIEWER_MODE=exit",
                        "FAKE_VIEWER_RECORD=" + record.string()},
    };
    auto child = launch_viewer(inputs, 17999);
    ASSERT_TRUE(child) << child.error();
    // Without the inputs' environment the fake would not be told to exit.
    const bool ended = test_support::eventually([&] { return child->try_wait(); }, 10s);
    // A child still running after 10 s is killed first, so that the wait below cannot hang; the
    // test fails only after it has been reaped.
    if (!ended) child->kill();
    child->wait();
    ASSERT_TRUE(ended);
    const auto records = read_records(record);
    EXPECT_EQ(records.args, (std::vector<std::string>{"node", "/entry.js", "viewer", "--port", "17999", "--no-open"}));
    const std::string h = (scratch / "home").string();
    // The inputs' PATH comes first, then the directories under the inputs' home, then the two
    // fixed ones. Nothing of the inherited "/elsewhere" is left in it.
    EXPECT_TRUE(has(records.env, "PATH=/nonexistent:" + h + "/.local/bin:" + h + "/.volta/bin:" + h + "/.asdf/shims:" +
                                     h + "/.mise/shims:" + h + "/.bun/bin:" + h + "/.npm-global/bin:" + h +
                                     "/.local/share/pnpm:" + h + "/Library/pnpm:/opt/homebrew/bin:/usr/local/bin"));
    // The inputs' home only serves to build the search path; the child's HOME stays as inherited.
    EXPECT_TRUE(has(records.env, "HOME=/elsewhere"));
}

}  // namespace
}  // namespace orvane
