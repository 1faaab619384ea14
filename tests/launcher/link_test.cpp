// The launcher is shipped on its own: it may need the C library and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace orvane::test_support {
namespace {

// The name of each shared object in ldd's listing: the first word of a line,
// without its directory ("/lib64/ld-linux-x86-64.so.2" gives "ld-linux-x86-64.so.2").
std::vector<std::string> object_names(const std::string& listing) {
    std::vector<std::string> names;
    std::istringstream lines{listing};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words{line};
        std::string first;
        if (words >> first) {
            names.push_back(first.substr(first.rfind('/') + 1));
        }
    }
    return names;
}

TEST(LauncherLinkTest, NeedsTheCLibraryAlone) {
    if (LAUNCHER_SANITIZED) {
        GTEST_SKIP() << "built with sanitizers, whose runtime libraries are linked in";
    }
    auto outcome =
        run_process({.program = "/usr/bin/ldd", .argv = {"ldd", LAUNCHER_PATH}, .env = {"PATH=/usr/bin:/bin"}});
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_EQ(outcome->exit_status, 0) << outcome->err;

    EXPECT_THAT(object_names(outcome->out),
                ::testing::UnorderedElementsAre(::testing::StartsWith("linux-vdso.so"), "libc.so.6",
                                                ::testing::StartsWith("ld-linux")))
        << outcome->out;
}

}  // namespace
}  // namespace orvane::test_support
