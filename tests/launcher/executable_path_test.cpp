// The seam that asks the system for the running executable's path, at the
// edges of the buffer it is given.
#include "executable_path.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// This test program's own path, resolved as the system reports it.
std::string own_path() {
    char resolved[PATH_MAX];
    return realpath(LAUNCHER_TESTS_PATH, resolved) != nullptr ? resolved : "";
}

struct BufferCase {
    const char* name;
    std::ptrdiff_t room;  // buffer size minus the length of the path
    bool fits;
};

// Names the case in failure reports.
void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }

const BufferCase BUFFER_CASES[] = {
    {"room_for_the_terminator", 1, true},
    {"plenty_of_room", 64, true},
    {"no_room_for_the_terminator", 0, false},
    {"one_byte_short", -1, false},
};

class ExecutablePathTest : public ::testing::TestWithParam<BufferCase> {};

TEST_P(ExecutablePathTest, WritesThePathOnlyWhenItFitsWithItsTerminator) {
    const std::string expected = own_path();
    ASSERT_FALSE(expected.empty());
    const std::size_t size = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(expected.size()) + GetParam().room);
    std::vector<char> buffer(size, 'x');

    const int result = executable_path(buffer.data(), buffer.size());

    if (GetParam().fits) {
        ASSERT_EQ(result, 0);
        EXPECT_EQ(std::string(buffer.data()), expected);
    } else {
        EXPECT_NE(result, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExecutablePathTest, ::testing::ValuesIn(BUFFER_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
