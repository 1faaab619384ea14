/*
 * Pins down how an environment entry is matched to a variable name, first for one string and then
 * for a search through a list of them.
 */
#include "shared/environment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(AssignsVariable, OnlyTheNameFollowedByAnEqualsSign) {
    const struct {
        const char* entry;
        const char* name;
        bool assigns;
    } cases[] = {
        {"PATH=/bin", "PATH", true},   {"PATH=", "PATH", true},
        {"PATH==x", "PATH", true},     {"PATH", "PATH", false},
        {"PATHX=/bin", "PATH", false}, {"PAT=/bin", "PATH", false},
        {"path=/bin", "PATH", false},  {"XPATH=/bin", "PATH", false},
        {"", "PATH", false},           {"=x", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(assigns_variable(c.entry, c.name), c.assigns) << c.entry << " / " << c.name;
}

TEST(FindVariable, TheFirstEntryThatAssignsTheName) {
    const std::vector<std::string> environment = {"PATHX=no",           "PATH",        "HOME=/home/u",
                                                  "PATH=/bin:/usr/bin", "PATH=/later", "EMPTY="};
    // Entry 0 only begins with the name and entry 1 has no equals sign, so entry 3 gives the value
    // and "PATH=/later" does not count.
    EXPECT_EQ(find_variable(environment, "PATH"), "/bin:/usr/bin");
    EXPECT_EQ(find_variable(environment, "HOME"), "/home/u");
    // A variable set to nothing is still found: an empty string, not the nullopt of an absent one.
    EXPECT_EQ(find_variable(environment, "EMPTY"), "");
    EXPECT_EQ(find_variable(environment, "PAT"), std::nullopt);
    EXPECT_EQ(find_variable({}, "PATH"), std::nullopt);
}

}  // namespace
}  // namespace orvane
