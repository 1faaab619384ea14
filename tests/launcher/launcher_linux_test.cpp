// The launcher run from where only Linux can put it.
#if !defined(__linux__)
#error "launcher_linux_test.cpp is for Linux"
#endif

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "launcher_fixture.hpp"
#include "run_process.hpp"
#include "scratch_dir.hpp"

namespace orvane::test_support {
namespace {

// Started from an anonymous memory file, the launcher is named by the system
// as "/memfd:orvane-cli (deleted)", a path that names no file.
TEST_F(LauncherTest, ReportsAnExecutablePathThatDoesNotResolve) {
    sys::UniqueFd image{memfd_create("orvane-cli", MFD_CLOEXEC)};
    ASSERT_TRUE(image) << std::strerror(errno);
    std::optional<std::string> bytes = read_file(bundle().launcher());
    ASSERT_TRUE(bytes);
    auto written = write_all(image.get(), *bytes);
    ASSERT_TRUE(written) << written.error();

    // Through the descriptor's entry in /proc, as fexecve does.
    auto outcome = run_process({.program = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(image.get()),
                                .argv = {"orvane-cli"},
                                .env = launch_environment(bundle().record())});

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->exit_status, 1);
    EXPECT_EQ(outcome->err, "orvane: could not resolve the Orvane app launcher: No such file or directory\n");
    EXPECT_FALSE(record().has_value()) << "the runtime ran";
}

}  // namespace
}  // namespace orvane::test_support
