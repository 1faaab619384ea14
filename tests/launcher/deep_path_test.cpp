// orvane-cli in a directory whose path nears or passes the system's path
// limit: the paths the launcher forms must fit its buffers whole, or it stops.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fake_bundle.hpp"
#include "fake_runtime.hpp"
#include "run_process.hpp"
#include "scratch_dir.hpp"

namespace orvane::test_support {
namespace {

constexpr std::string_view ENTRY_TAIL = "/../Resources/cli-runtime/dist/index.js";

// The launcher directory's own name is long, so that its parent, where
// Resources lies, keeps a path well inside the limit.
constexpr std::size_t LAUNCHER_DIRECTORY_NAME_LENGTH = 200;
constexpr std::size_t LONGEST_NAME = 200;

// Names of nested directories that, below `base`, make a path exactly
// `length` bytes long.
std::vector<std::string> directory_names(std::size_t base_length, std::size_t length) {
    std::size_t rest = length - base_length - (LAUNCHER_DIRECTORY_NAME_LENGTH + 1);
    std::vector<std::string> names;
    while (rest > 0) {
        std::size_t step = std::min(rest, LONGEST_NAME + 1);  // a name and its slash
        if (rest - step == 1) {
            --step;  // leave room for a last name of at least one byte
        }
        names.emplace_back(step - 1, 'd');
        rest -= step;
    }
    names.emplace_back(LAUNCHER_DIRECTORY_NAME_LENGTH, 'm');
    return names;
}

// A sanitizer runtime reads the executable's name too when the program
// starts, and warns on stderr when it cannot; that line is not the launcher's.
std::string launcher_messages(const std::string& err) {
    if (!LAUNCHER_SANITIZED) {
        return err;
    }
    std::string kept;
    std::istringstream lines{err};
    std::string line;
    while (std::getline(lines, line)) {
        if (!(line.starts_with("==") && line.find("==WARNING: reading executable name failed") != std::string::npos)) {
            kept += line + "\n";
        }
    }
    return kept;
}

struct DeepCase {
    const char* name;
    std::size_t directory_length;  // of the launcher directory's path
    int exit_status;
    std::string_view message;
};

// Names the case in failure reports.
void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.name; }

const DeepCase DEEP_CASES[] = {
    {"entry_path_fills_its_buffer", PATH_MAX - 1 - ENTRY_TAIL.size(), RUNTIME_EXIT_STATUS, ""},
    {"entry_path_one_byte_too_long", PATH_MAX - ENTRY_TAIL.size(), 1,
     "orvane: the Orvane app runtime is incomplete; reinstall the latest DMG\n"},
    {"executable_path_past_the_limit", PATH_MAX + 100, 1, "orvane: could not locate the Orvane app launcher\n"},
};

class DeepLauncherTest : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepLauncherTest, UsesOnlyPathsThatFitWhole) {
    const DeepCase& deep = GetParam();
    const ScratchDir temp;
    const std::string base = temp.path().string();
    sys::UniqueFd contents;
    auto directory = make_directory_at(AT_FDCWD, base);
    std::string directory_path = base;
    for (const std::string& name : directory_names(base.size(), deep.directory_length)) {
        ASSERT_TRUE(directory) << directory.error();
        contents = std::move(*directory);
        directory = make_directory_at(contents.get(), name);
        directory_path += "/" + name;
    }
    ASSERT_TRUE(directory) << directory.error();
    ASSERT_EQ(directory_path.size(), deep.directory_length);
    // Cut to fit, the entry path one byte too long ends in "index.j": that
    // file lies beside index.js, so using the cut path would start the runtime.
    auto executables = install_executables(directory->get());
    ASSERT_TRUE(executables) << executables.error();
    auto resources = install_resources(contents.get(), {"index.j"});
    ASSERT_TRUE(resources) << resources.error();
    const std::filesystem::path record_path = temp.path() / "record";

    auto outcome = run_process({.program = "./orvane-cli",
                                .argv = {"orvane-cli"},
                                .env = launch_environment(record_path),
                                .directory = directory->get()});

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->exit_status, deep.exit_status) << outcome->err;
    EXPECT_EQ(launcher_messages(outcome->err), deep.message);
    EXPECT_EQ(outcome->out, "");
    auto record = read_record(record_path);
    ASSERT_TRUE(record) << record.error();
    if (deep.exit_status != RUNTIME_EXIT_STATUS) {
        EXPECT_FALSE(record->has_value()) << "the runtime ran";
        return;
    }
    ASSERT_TRUE(record->has_value()) << "the runtime did not run";
    const std::vector<std::string> expected_argv{directory_path + "/orvane-sidecar",
                                                 directory_path + std::string(ENTRY_TAIL)};
    EXPECT_EQ((*record)->argv, expected_argv);
}

INSTANTIATE_TEST_SUITE_P(Depths, DeepLauncherTest, ::testing::ValuesIn(DEEP_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvane::test_support
