// The embedded pages as the binary carries them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages.hpp"

namespace orvane {
namespace {

constexpr std::string_view NONCED_STYLE_TAG = "<style nonce=\"__ORVANE_STYLE_NONCE__\">";

// Compares the key with each entry's path and returns a copy of the entry, so the result does not
// refer to the local page list.
std::optional<shell::EmbeddedFile> find_file(std::string_view key) {
    const auto pages = embedded_pages();
    const auto found = std::ranges::find(pages, key, &shell::EmbeddedFile::path);
    if (found == pages.end()) return std::nullopt;
    return *found;
}

// An absent file reads as empty text. Callers assert that the text is not empty before they count
// things in it, since a search for banned text would pass on nothing.
std::string page_text(std::string_view key) {
    const auto file = find_file(key);
    if (!file) return {};
    return {file->bytes.begin(), file->bytes.end()};
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The text of the page's style element.
std::string style_sheet(std::string_view page) {
    const auto open = page.find(NONCED_STYLE_TAG);
    const auto close = page.find("</style>");
    // A missing tag, or a closing tag that comes before the nonced opening one, gives an empty
    // sheet, which also keeps the length below from wrapping round.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    const auto start = open + NONCED_STYLE_TAG.size();
    return std::string(page.substr(start, close - start));
}

// Strips spaces and newlines at both ends and leaves other characters, tabs included. For "
// body\n" the first kept index is 1 and the last is 4, so four characters are taken; text of
// nothing but blanks gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \n") - first + 1));
}

// One rule of the sheet, with its declarations in source order, each kept as trimmed "name: value"
// text without the semicolon.
struct Rule {
    std::string selector;
    std::vector<std::string> declarations;
};

// A style sheet of plain `selector { name: value; ... }` rules.
std::vector<Rule> parse_rules(std::string_view css) {
    std::vector<Rule> rules;
    // Each turn removes the sheet up to and including the closing brace, so whatever stands before
    // the next opening brace is that rule's selector.
    for (auto open = css.find('{'); open != std::string_view::npos; open = css.find('{')) {
        const auto close = css.find('}', open);
        // A block that is not closed ends the parse, and the rules read so far are kept.
        if (close == std::string_view::npos) break;
        Rule rule{trimmed(css.substr(0, open)), {}};
        std::string_view block = css.substr(open + 1, close - open - 1);
        // A declaration counts once its semicolon is found: "a: b; c: d" yields "a: b" alone. The
        // pages' rules therefore need a semicolon after the last declaration too, or the tests do
        // not see it.
        for (auto semicolon = block.find(';'); semicolon != std::string_view::npos; semicolon = block.find(';')) {
            rule.declarations.push_back(trimmed(block.substr(0, semicolon)));
            block.remove_prefix(semicolon + 1);
        }
        rules.push_back(std::move(rule));
        css.remove_prefix(close + 1);
    }
    return rules;
}

TEST(EmbeddedPages, HoldTheThreeFilesUnderTheirKeysAndTypes) {
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"/index.html", "text/html"},
        {"/error.html", "text/html"},
        {"/icon.png", "image/png"},
    };
    // Three entries in all, together with a successful lookup of three different keys, leave no
    // room for an extra or a duplicate file.
    EXPECT_EQ(embedded_pages().size(), std::size(expected));
    for (const auto& [key, mime] : expected) {
        const auto file = find_file(key);
        ASSERT_TRUE(file) << key;
        EXPECT_EQ(file->mime, mime) << key;
        EXPECT_FALSE(file->bytes.empty()) << key;
    }
}

// The shared head, then each page's body, fragment by fragment in document order.
TEST(EmbeddedPages, HoldTheirElementsAndTextsInOrder) {
    const std::vector<std::string_view> head = {
        "<!DOCTYPE html>",
        "<html lang=\"en\">",
        "<head>",
        "<meta charset=\"UTF-8\">",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
        "<title>Orvane</title>",
        NONCED_STYLE_TAG,
        "</style>",
        "</head>",
    };
    const struct {
        std::string_view key;
        std::vector<std::string_view> body;
    } pages[] = {
        {"/index.html",
         {
             "<main>",
             "<img src=\"icon.png\" alt=\"\">",
             "<div><strong>Orvane</strong>Opening local memory\xE2\x80\xA6</div>",
             "</main>",
         }},
        {"/error.html",
         {
             "<main>",
             "<div class=\"mark\">O</div>",
             "<h1>Orvane could not open</h1>",
             "<p>Orvane could not start its local memory service. Make sure the Orvane CLI is installed "
             "and up to date, then reopen Orvane.</p>",
             "<code>npm i -g @quendal/cli</code>",
             "<small>If it keeps failing, run <code>orvane viewer</code> in a terminal to see the "
             "error.</small>",
             "</main>",
         }},
    };
    for (const auto& page : pages) {
        const std::string text = page_text(page.key);
        ASSERT_FALSE(text.empty()) << page.key;
        std::vector<std::string_view> fragments = head;
        fragments.insert(fragments.end(), page.body.begin(), page.body.end());
        std::size_t at = 0;
        for (const auto fragment : fragments) {
            // Each search starts where the previous fragment ended, so a fragment that is present
            // but too early fails like a missing one. Text between two fragments is allowed, which
            // is how the style rules fit between the style tags.
            const auto found = text.find(fragment, at);
            ASSERT_NE(found, std::string::npos) << page.key << " lacks, or misplaces: " << fragment;
            at = found + fragment.size();
        }
        // The tag is left open in the needle so that a main element with attributes would be
        // counted as well.
        EXPECT_EQ(count(text, "<main"), 1u) << page.key;
    }
}

TEST(EmbeddedPages, KeepAllStyleInTheOneNoncedElementAndReachNothingOutside) {
    for (const auto key : {"/index.html", "/error.html"}) {
        const std::string text = page_text(key);
        ASSERT_FALSE(text.empty()) << key;
        // One "<style" and one complete nonced tag together mean that the page's single style
        // element is the one with the nonce.
        EXPECT_EQ(count(text, "<style"), 1u) << key;
        EXPECT_EQ(count(text, shell::STYLE_NONCE_PLACEHOLDER), 1u) << key;
        EXPECT_EQ(count(text, NONCED_STYLE_TAG), 1u) << key;
        // These are plain substring searches over the whole page. "style=" finds inline styles,
        // and "//" finds absolute and scheme-relative addresses but also a double slash in
        // ordinary text or a comment.
        for (const std::string_view banned : {"<script", "<link", "style=", "@import", "url(", "//"}) {
            EXPECT_EQ(count(text, banned), 0u) << key << " holds " << banned;
        }
        // Every reference is a relative path to another file of the set.
        for (const std::string_view attribute : {"src=\"", "href=\""}) {
            for (auto at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
                const auto start = at + attribute.size();
                // The target runs to the next quote: src="icon.png" gives "icon.png", looked up as
                // "/icon.png". A target that already starts with a slash becomes "//icon.png" and
                // is not found, which is what holds references to relative paths.
                const std::string target = text.substr(start, text.find('"', start) - start);
                EXPECT_TRUE(find_file("/" + target)) << key << " refers to " << target;
            }
        }
    }
}

// Light and dark come from the system colours alone.
TEST(EmbeddedPages, FollowTheSystemAppearanceWithNoColoursOfTheirOwn) {
    for (const auto key : {"/index.html", "/error.html"}) {
        const std::string css = style_sheet(page_text(key));
        // The colour bans below would pass on an empty sheet, so a sheet that could not be
        // extracted has to stop the test here.
        ASSERT_FALSE(css.empty()) << key;
        const auto rules = parse_rules(css);
        // front() needs at least one rule.
        ASSERT_FALSE(rules.empty()) << key;
        EXPECT_EQ(rules.front().selector, ":root") << key;
        // The declaration is matched as exact text, so its spacing matters as well as its value.
        EXPECT_NE(std::ranges::find(rules.front().declarations, "color-scheme: light dark"),
                  rules.front().declarations.end())
            << key;
        // Substrings cover whole families: "hsl" also finds hsla, and "lab(" and "lch(" also find
        // oklab and oklch. They can hit more than colours: an id selector holds "#", and the
        // white-space property holds "white".
        for (const std::string_view own_colour :
             {"#", "rgb(", "rgba(", "hsl", "hwb(", "lab(", "lch(", "color(", "white", "black"}) {
            EXPECT_EQ(count(css, own_colour), 0u) << key << " holds " << own_colour;
        }
    }
}

TEST(EmbeddedPages, HaveTheirStyleRulesInOrder) {
    const struct {
        std::string_view key;
        std::vector<std::string> selectors;
    } pages[] = {
        {"/index.html", {":root", "body", "main", "img", "strong"}},
        {"/error.html", {":root", "body", "main", ".mark", "h1", "p", "code", "small"}},
    };
    for (const auto& page : pages) {
        std::vector<std::string> selectors;
        for (const auto& rule : parse_rules(style_sheet(page_text(page.key)))) {
            selectors.push_back(rule.selector);
        }
        // Whole lists are compared, so a missing, extra, repeated or reordered rule fails. A new
        // rule in a page needs its selector added above.
        EXPECT_EQ(selectors, page.selectors) << page.key;
    }
}

// The page body drags the window and cannot be selected; code elements opt out of both, so that a
// command can be selected whole and copied. Any other rule that touches these properties fails the
// test.
TEST(ErrorPage, LetsOnlyTheCommandsBeSelectedAndLeaveTheDragRegion) {
    const std::vector<std::string> body_behaviour = {"-webkit-app-region: drag", "user-select: none",
                                                     "-webkit-user-select: none"};
    const std::vector<std::string> code_behaviour = {"-webkit-app-region: no-drag", "user-select: all",
                                                     "-webkit-user-select: all"};
    int checked = 0;
    for (const auto& rule : parse_rules(style_sheet(page_text("/error.html")))) {
        std::vector<std::string> behaviour;
        for (const auto& declaration : rule.declarations) {
            // "user-select" is also part of the -webkit- name, so one search gathers both
            // spellings. They stay in source order, and the comparisons below depend on that
            // order.
            if (declaration.find("user-select") != std::string::npos ||
                declaration.find("app-region") != std::string::npos) {
                behaviour.push_back(declaration);
            }
        }
        if (rule.selector == "body") {
            EXPECT_EQ(behaviour, body_behaviour);
            ++checked;
        } else if (rule.selector == "code") {
            EXPECT_EQ(behaviour, code_behaviour);
            ++checked;
        } else {
            EXPECT_TRUE(behaviour.empty()) << rule.selector << " changes selection or dragging";
        }
    }
    // The loop alone would pass if the sheet were empty or lacked these rules; the count shows
    // that two of them were really compared.
    EXPECT_EQ(checked, 2);
}

}  // namespace
}  // namespace orvane
