// NSString text as UTF-8 (shell/cocoa/utf8.hpp), from strings of any UTF-16
// code units, as WebKit hands over what a script wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocoa_support.hpp"
#include "shell/cocoa/utf8.hpp"

namespace orvane::shell::cocoa {
namespace {

TEST(Utf8, EveryStringHasAUtf8Form) {
    @autoreleasepool {
        struct Case {
            const char* name;
            std::vector<unichar> units;
            std::string utf8;
        };
        const Case cases[] = {
            {"empty", {}, ""},
            {"ASCII", {'a', 'b'}, "ab"},
            {"two and three bytes", {0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
            {"a surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
            {"a high surrogate alone",
             {'a', 0xD83D, 'b'},
             "a\xEF\xBF\xBD"
             "b"},
            {"a low surrogate alone",
             {0xDE00, 'b'},
             "\xEF\xBF\xBD"
             "b"},
            {"a high surrogate at the end", {'a', 0xD83D}, "a\xEF\xBF\xBD"},
            {"two high surrogates, then a low one", {0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
            {"a NUL inside", {'a', 0, 'b'}, std::string("a\0b", 3)},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(utf8(test_support::code_unit_string(c.units)), c.utf8) << c.name;
        }
        EXPECT_EQ(utf8(nil), "");
    }
}

}  // namespace
}  // namespace orvane::shell::cocoa
