// Reading the start's inputs from this process: each variable lands in its
// own field.
#include "viewer/start_inputs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "sys/executable_path.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using test_support::ScopedEnv;

TEST(ReadStartInputs, EachVariableLandsInItsField) {
    // Every value is different, so a variable read into another's field fails a comparison below.
    // The array has to outlive the read, since the settings last only as long as these objects.
    const ScopedEnv settings[] = {
        {"ORVANE_VIEWER_PORT", "+9123"},
        {"ORVANE_DESKTOP_NODE_ENTRY", "/node/entry.js"},
        {"ORVANE_DESKTOP_CLI", "/cli/orvane"},
        {"PATH", "/path/a:/path/b"},
        {"HOME", "/home/someone"},
        {"XDG_RUNTIME_DIR", "/run/user/someone"},
        {"TMPDIR", "/tmp/someone"},
    };
    const StartInputs inputs = read_start_inputs();

    // The port arrives as text and a leading plus sign is accepted: "+9123" becomes 9123.
    EXPECT_EQ(inputs.preferred_port, 9123);
    EXPECT_EQ(inputs.runtime.node_entry, "/node/entry.js");
    EXPECT_EQ(inputs.runtime.cli, "/cli/orvane");
    EXPECT_EQ(inputs.path, "/path/a:/path/b");
    EXPECT_EQ(inputs.home, "/home/someone");
    EXPECT_EQ(inputs.runtime_dir, "/run/user/someone");
    EXPECT_EQ(inputs.temporary_dir, "/tmp/someone");
    EXPECT_EQ(inputs.user_id, ::geteuid());
    // Must be an ASSERT: the suffix check below dereferences the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(inputs.runtime.executable_path);
    EXPECT_EQ(inputs.runtime.executable_path, sys::executable_path());
    // Ties the test to the name of its own binary; renaming the core_tests program breaks this
    // line.
    EXPECT_TRUE(inputs.runtime.executable_path->ends_with("/core_tests")) << *inputs.runtime.executable_path;
    // The environment a launched viewer inherits is the whole of this one.
    EXPECT_EQ(inputs.environment, sys::current_environment());
}

TEST(ReadStartInputs, UnsetVariablesLeaveTheirFieldsEmpty) {
    // A nullopt removes the variable for the scope; without it the PATH and HOME of whoever runs
    // the tests would show through.
    const ScopedEnv settings[] = {
        {"ORVANE_VIEWER_PORT", std::nullopt},
        {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
        {"ORVANE_DESKTOP_CLI", std::nullopt},
        {"PATH", std::nullopt},
        {"HOME", std::nullopt},
        {"XDG_RUNTIME_DIR", std::nullopt},
        {"TMPDIR", std::nullopt},
    };
    const StartInputs inputs = read_start_inputs();

    // The port alone has no empty state: unset, it takes the default. The others stay nullopt,
    // which keeps unset distinct from set to an empty string.
    EXPECT_EQ(inputs.preferred_port, DEFAULT_VIEWER_PORT);
    EXPECT_EQ(inputs.runtime.node_entry, std::nullopt);
    EXPECT_EQ(inputs.runtime.cli, std::nullopt);
    EXPECT_EQ(inputs.path, std::nullopt);
    EXPECT_EQ(inputs.home, std::nullopt);
    EXPECT_EQ(inputs.runtime_dir, std::nullopt);
    EXPECT_EQ(inputs.temporary_dir, std::nullopt);
}

}  // namespace
}  // namespace orvane
