// orvane-cli started as a real process inside a fake bundle: what the runtime
// it turns into receives, and how it refuses an incomplete bundle.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fake_bundle.hpp"
#include "fake_runtime.hpp"
#include "launcher_fixture.hpp"
#include "run_process.hpp"
#include "scratch_dir.hpp"

namespace orvane::test_support {
namespace {

// How the test reaches the launcher.
enum class Route {
    Direct,        // its own path inside the bundle
    AbsoluteLink,  // <root>/bin/orvane -> the launcher's absolute path
    RelativeLink,  // <root>/bin/orvane -> ../Orvane.app/Contents/MacOS/orvane-cli
    LinkedBundle,  // <root>/Linked.app -> Orvane.app, then Contents/MacOS/orvane-cli
};

// What the launcher gets as its own name, argv[0].
enum class OwnName { Program, Bare, Absent };

// One way of starting the launcher. The defaults describe a plain start by its own path, so each
// case below names only what differs from that.
struct StartCase {
    const char* name;
    Route route = Route::Direct;
    OwnName own_name = OwnName::Program;
    std::vector<std::string> arguments{};
    std::optional<std::string> user_assets{};  // ORVANE_PGLITE_ASSETS set before the start
    bool without_pglite = false;
};

// Names the case in failure reports.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

// Each name also becomes the last part of a test's name, so it must be unique and made of letters,
// digits and underscores.
const StartCase START_CASES[] = {
    {.name = "no_arguments"},
    {.name = "arguments_unchanged_in_order",
     .arguments = {"--port", "", "two words", "-", "--", "  padded  ", "-x=1", "line\nbreak", ""}},
    {.name = "absolute_link_outside_bundle", .route = Route::AbsoluteLink, .arguments = {"view"}},
    {.name = "relative_link_outside_bundle", .route = Route::RelativeLink, .arguments = {"-v"}},
    {.name = "linked_bundle_directory", .route = Route::LinkedBundle},
    {.name = "own_name_as_found_on_path",
     .route = Route::AbsoluteLink,
     .own_name = OwnName::Bare,
     .arguments = {"status", "--json"}},
    // Linux since 5.18 hands such a program one empty argument instead.
    {.name = "empty_argument_list", .own_name = OwnName::Absent},
    {.name = "user_assets_replaced", .user_assets = "/home/someone/pglite"},
    {.name = "missing_pglite_unnoticed", .without_pglite = true},
};

// Takes the fresh bundle from LauncherTest and the case from GetParam, so every case gets a bundle
// of its own to link to or change.
class LauncherStartTest : public LauncherTest, public ::testing::WithParamInterface<StartCase> {
protected:
    // Lays out the route and gives the path to start.
    std::expected<std::string, std::string> place(Route route) const {
        const std::filesystem::path link = bundle().root() / "bin/orvane";
        switch (route) {
            case Route::Direct:
                return bundle().launcher().string();
            case Route::AbsoluteLink:
                return make_link(bundle().launcher(), link);
            case Route::RelativeLink:
                // The system resolves a relative target from the directory that holds the link:
                // from <root>/bin, ".." leads to <root> and on to <root>/Orvane.app.
                return make_link("../Orvane.app/Contents/MacOS/orvane-cli", link);
            case Route::LinkedBundle:
                // Here the link stands for the whole bundle directory, and the launcher is reached
                // through it; the path returned is therefore not the link's own.
                if (auto linked = make_link("Orvane.app", bundle().root() / "Linked.app"); !linked) {
                    return linked;
                }
                return (bundle().root() / "Linked.app/Contents/MacOS/orvane-cli").string();
        }
        // Reached only by a value that is none of the enumerators; every case above returns.
        return std::unexpected("unknown route");
    }

private:
    // Creates the link's parent directory if needed and returns the link's path, ready to be
    // started. The target is stored as given and need not be resolvable from the test's own
    // directory.
    static std::expected<std::string, std::string> make_link(const std::filesystem::path& target,
                                                             const std::filesystem::path& link) {
        std::error_code error;
        std::filesystem::create_directories(link.parent_path(), error);
        if (error || symlink(target.c_str(), link.c_str()) != 0) {
            return std::unexpected("cannot link " + link.string() + ": " + std::strerror(errno));
        }
        return link.string();
    }
};

// Starts the launcher by the case's route and compares what the runtime recorded with a process
// image worked out here: same process, fixed first two arguments, the case's arguments after them,
// and the given environment plus the assets variable.
TEST_P(LauncherStartTest, BecomesTheRuntimeRunningTheEntryWithTheArguments) {
    const StartCase& start = GetParam();
    auto program = place(start.route);
    ASSERT_TRUE(program) << program.error();
    if (start.without_pglite) {
        // rmdir removes only an empty directory, so this also fails the test if the bundle's
        // pglite directory has content.
        ASSERT_EQ(rmdir(bundle().pglite().c_str()), 0) << std::strerror(errno);
    }
    Command command{.program = *program, .env = launch_environment(bundle().record())};
    // With Absent nothing is put in front, and as that case has no arguments either, the launcher
    // starts with an empty vector.
    if (start.own_name != OwnName::Absent) {
        command.argv.push_back(start.own_name == OwnName::Program ? *program : "orvane");
    }
    command.argv.insert(command.argv.end(), start.arguments.begin(), start.arguments.end());
    // Copied before the user's own assets value is added, so that value is expected to be gone.
    // For user_assets_replaced the launcher is given /home/someone/pglite and the runtime must see
    // only the bundle's path.
    std::vector<std::string> expected_env = command.env;
    expected_env.push_back(std::string(ASSETS_VARIABLE) + "=" + assets_argument());
    if (start.user_assets) {
        command.env.push_back(std::string(ASSETS_VARIABLE) + "=" + *start.user_assets);
    }

    auto outcome = run_process(command);

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->exit_status, RUNTIME_EXIT_STATUS) << outcome->err;
    EXPECT_EQ(outcome->out, "");
    EXPECT_EQ(outcome->err, "");
    std::optional<RuntimeRecord> ran = record();
    ASSERT_TRUE(ran) << "the runtime did not run";
    // exec keeps the process id, whereas a runtime started as a child of the launcher would record
    // a different one.
    EXPECT_EQ(ran->pid, outcome->pid) << "the runtime must take over the launcher's process";
    // The launcher's own name is not passed on. Started as "orvane" with "status" and "--json",
    // the runtime must see four arguments: its own path, the entry's path, "status" and "--json".
    std::vector<std::string> expected_argv{runtime_argument(), entry_argument()};
    expected_argv.insert(expected_argv.end(), start.arguments.begin(), start.arguments.end());
    EXPECT_EQ(ran->argv, expected_argv);
    // The order is free, but elements are matched one to one, so a second ORVANE_PGLITE_ASSETS or
    // any other extra variable fails the test.
    EXPECT_THAT(ran->env, ::testing::UnorderedElementsAreArray(expected_env));
}

INSTANTIATE_TEST_SUITE_P(Starts, LauncherStartTest, ::testing::ValuesIn(START_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// One way of spoiling a bundle and the exact text the launcher must then print. The damage is a
// plain function pointer, so its lambdas cannot capture anything; it returns false when a system
// call failed.
struct RefusalCase {
    const char* name;
    bool (*damage)(const FakeBundle&);
    std::string_view message;
    bool unprivileged = false;  // start the launcher as a user whom permission bits bind
};

// Names the case in failure reports.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// Mode 0333 leaves write and execute but no read permission. Root could read the entry all the
// same, which is why that case asks for an unprivileged user.
const RefusalCase REFUSAL_CASES[] = {
    {"runtime_without_execute_permission", [](const FakeBundle& b) { return chmod(b.runtime().c_str(), 0644) == 0; },
     INCOMPLETE},
    {"runtime_missing", [](const FakeBundle& b) { return unlink(b.runtime().c_str()) == 0; }, INCOMPLETE},
    {"entry_missing", [](const FakeBundle& b) { return unlink(b.entry().c_str()) == 0; }, INCOMPLETE},
    {"entry_without_read_permission", [](const FakeBundle& b) { return chmod(b.entry().c_str(), 0333) == 0; },
     INCOMPLETE, true},
    // Executable, but no program: the system refuses to run it.
    {"runtime_not_a_program",
     [](const FakeBundle& b) {
         // The real runtime is removed first, so the text goes into a new file. With mode 0755 it
         // differs from the first case: the execute permission is there and the failure comes from
         // exec itself.
         return unlink(b.runtime().c_str()) == 0 &&
                write_file_at(AT_FDCWD, b.runtime(), "no program here\n", 0755).has_value();
     },
     "orvane: could not start the Orvane app runtime: Exec format error\n"},
};

class LauncherRefusalTest : public LauncherTest, public ::testing::WithParamInterface<RefusalCase> {};

// Spoils the fresh bundle, starts the launcher by its own path and expects exit status 1, the
// message alone on standard error, and no record from the runtime.
TEST_P(LauncherRefusalTest, SaysWhyAndFailsWithoutStartingTheRuntime) {
    const RefusalCase& refusal = GetParam();
    ASSERT_TRUE(refusal.damage(bundle())) << std::strerror(errno);
    Command command{.program = bundle().launcher(),
                    .argv = {bundle().launcher(), "--version"},
                    .env = launch_environment(bundle().record())};
    // Only root can switch to another user, and only root needs to: anyone else is already bound
    // by the permission bits.
    if (refusal.unprivileged && geteuid() == 0) {
        // The other user must be able to pass through the bundle's root to reach the launcher at
        // all.
        ASSERT_EQ(chmod(bundle().root().c_str(), 0755), 0) << std::strerror(errno);
        command.user = UNPRIVILEGED_ID;
    }

    auto outcome = run_process(command);

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->exit_status, 1);
    EXPECT_EQ(outcome->err, refusal.message);
    EXPECT_EQ(outcome->out, "");
    EXPECT_FALSE(record().has_value()) << "the runtime ran";
}

INSTANTIATE_TEST_SUITE_P(Refusals, LauncherRefusalTest, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvane::test_support
