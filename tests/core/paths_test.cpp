/*
 * Checks the path helpers and the search path builder against tables of inputs and expected
 * results. The path cases follow from the text of the paths, so the directories they name need not
 * exist. The search path cases hand over PATH and home as optional strings, which keeps unset
 * apart from empty and leaves the real environment out of it.
 */
#include "viewer/paths.hpp"

#include <gtest/gtest.h>

#include "viewer/rules/search_path.hpp"

namespace orvane {
namespace {

TEST(Paths, JoinAndParent) {
    EXPECT_EQ(join_path("/a/b", "c"), "/a/b/c");
    EXPECT_EQ(join_path("/a/b/", "c"), "/a/b/c");
    EXPECT_EQ(join_path("", "c"), "c");

    // Three results must stay apart: the root for /exe, an empty string for a bare name, and
    // nullopt where there is no parent at all. Doubled slashes inside the kept part stay; those
    // before the last name go.
    EXPECT_EQ(parent_path("/a/b/exe"), "/a/b");
    EXPECT_EQ(parent_path("/a//b//exe"), "/a//b");
    EXPECT_EQ(parent_path("/exe"), "/");
    EXPECT_EQ(parent_path("exe"), "");
    EXPECT_EQ(parent_path("/"), std::nullopt);
    EXPECT_EQ(parent_path(""), std::nullopt);
}

TEST(Paths, SameComparesComponents) {
    const struct {
        const char* a;
        const char* b;
        // A . after the first component is ignored, but a leading one counts, and .. is never
        // resolved against the component before it.
        bool same;
    } cases[] = {
        {"/usr/local/bin", "/usr/local/bin/", true},
        {"/usr/local/bin", "/usr//local///bin", true},
        {"/usr/local/bin", "/usr/./local/bin/.", true},
        {"/usr/local/bin", "/USR/local/bin", false},
        {"/usr/local/bin", "usr/local/bin", false},
        {"./bin", "bin", false},
        {"./bin", "././bin", true},
        {"/usr/local/bin", "/usr/local/bin/..", false},
        {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(SearchPath, ExtendsPathWithWhatItLacks) {
    // The order is part of the contract: missing home directories are appended in this order,
    // after the old PATH and before the two system-wide ones.
    const std::string home_dirs =
        "/Users/u/.local/bin:/Users/u/.volta/bin:/Users/u/.asdf/shims:/Users/u/.mise/shims:/Users/u/.bun/bin:"
        "/Users/u/.npm-global/bin:/Users/u/.local/share/pnpm:/Users/u/Library/pnpm";
    const struct {
        const char* name;
        std::optional<std::string> path;
        std::optional<std::string> home;
        // nullopt means no path can be built: a colon separates entries, so a home of /Users/a:b
        // would split in two.
        std::optional<std::string> expected;
    } cases[] = {
        {"typical", "/usr/bin:/bin", "/Users/u", "/usr/bin:/bin:" + home_dirs + ":/opt/homebrew/bin:/usr/local/bin"},
        {"home with trailing slash", "/usr/bin", "/Users/u/",
         "/usr/bin:" + home_dirs + ":/opt/homebrew/bin:/usr/local/bin"},
        {"present ones keep their place", "/usr/local/bin/:/usr/bin:/opt/homebrew/bin", std::nullopt,
         "/usr/local/bin/:/usr/bin:/opt/homebrew/bin"},
        {"home unset", "/usr/bin", std::nullopt, "/usr/bin:/opt/homebrew/bin:/usr/local/bin"},
        {"both unset", std::nullopt, std::nullopt, "/opt/homebrew/bin:/usr/local/bin"},
        {"empty PATH is one empty entry", "", std::nullopt, ":/opt/homebrew/bin:/usr/local/bin"},
        {"empty entries and duplicates stay", "/bin::/bin", std::nullopt,
         "/bin::/bin:/opt/homebrew/bin:/usr/local/bin"},
        {"empty home gives relative dirs", "/bin", "",
         "/bin:.local/bin:.volta/bin:.asdf/shims:.mise/shims:.bun/bin:.npm-global/bin:.local/share/pnpm:Library/pnpm:"
         "/opt/homebrew/bin:/usr/local/bin"},
        {"home dir already on PATH", "/Users/u/.volta/bin/", "/Users/u",
         "/Users/u/.volta/bin/:/Users/u/.local/bin:/Users/u/.asdf/shims:/Users/u/.mise/shims:/Users/u/.bun/bin:"
         "/Users/u/.npm-global/bin:/Users/u/.local/share/pnpm:/Users/u/Library/pnpm:/opt/homebrew/bin:/usr/local/bin"},
        {"home with a colon", "/usr/bin", "/Users/a:b", std::nullopt},
        {"non-UTF-8 bytes pass through", "/\xff/bin", std::nullopt, "/\xff/bin:/opt/homebrew/bin:/usr/local/bin"},
    };
    // Presence is judged by components, not by bytes: /usr/local/bin/ on PATH keeps /usr/local/bin
    // from being added again.
    for (const auto& c : cases) EXPECT_EQ(build_viewer_search_path(c.path, c.home), c.expected) << c.name;
}

}  // namespace
}  // namespace orvane
