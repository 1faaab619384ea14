/*
 * Checks how style nonces are put into a page and its content security policy, first with fixed
 * numbers, then with freshly drawn ones. The table cases hand chosen numbers to apply_style_nonces
 * and compare the resulting page and policy text exactly. Fresh nonces can't be predicted, so that
 * test reads them back out of the page and the policy and compares the two lists. Both parts build
 * on the same placeholder and policy strings.
 */
#include "shell/style_nonce.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

// Must stay above NONCE_CASES: objects at namespace scope in one file are initialised from top to
// bottom, and the table builds its strings from P and POLICY.
const std::string P(STYLE_NONCE_PLACEHOLDER);
const std::string POLICY =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src http://127.0.0.1:*";

struct NonceCase {
    const char* name;
    std::string html;
    std::string policy;
    // One number for each placeholder in html, in page order; empty when the page has none.
    std::vector<std::uint64_t> nonces;
    std::string want_html;
    std::string want_policy;
};

// In the second case the placeholders take 7, 18446744073709551615 and 0 in turn; the last two run
// together in the page because nothing stands between them. The long number is 2^64 - 1, the
// largest std::uint64_t, so a signed or narrower conversion would show. Cases without nonces
// expect the policy byte for byte, odd spacing included.
const NonceCase NONCE_CASES[] = {
    {"one style element",
     "<style nonce=\"" + P + "\">p{}</style>",
     POLICY,
     {42},
     "<style nonce=\"42\">p{}</style>",
     "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline' 'nonce-42'; "
     "connect-src http://127.0.0.1:*"},
    {"each occurrence in page order",
     "a" + P + "b" + P + P + "c",
     "style-src 'self'",
     {7, 18446744073709551615U, 0},
     "a7b184467440737095516150c",
     "style-src 'self' 'nonce-7' 'nonce-18446744073709551615' 'nonce-0'"},
    {"no style-src: default-src sources carried over",
     P,
     "default-src 'self' data:; img-src *",
     {9},
     "9",
     "default-src 'self' data:; img-src *; style-src 'self' data: 'nonce-9'"},
    {"no style-src and no default-src", P, "img-src *", {9}, "9", "img-src *; style-src 'nonce-9'"},
    {"default-src 'none' is not carried over",
     P,
     "default-src 'none'",
     {3},
     "3",
     "default-src 'none'; style-src 'nonce-3'"},
    {"empty policy", P, "", {5}, "5", "style-src 'nonce-5'"},
    {"directive names ignore case", P, "STYLE-SRC 'self'", {1}, "1", "STYLE-SRC 'self' 'nonce-1'"},
    {"only the first style-src counts", P, "style-src a; style-src b", {1}, "1", "style-src a 'nonce-1'; style-src b"},
    {"spacing and empty directives are normalised",
     P,
     " default-src\t'self'  ;; style-src 'self' ;",
     {2},
     "2",
     "default-src 'self'; style-src 'self' 'nonce-2'"},
    {"no placeholder: page and policy unchanged",
     "<style>p{}</style>",
     " default-src\t'self'  ;;",
     {},
     "<style>p{}</style>",
     " default-src\t'self'  ;;"},
    {"a cut placeholder is not one",
     P.substr(1) + P.substr(0, P.size() - 1),
     POLICY,
     {},
     P.substr(1) + P.substr(0, P.size() - 1),
     POLICY},
};

// GoogleTest finds this by argument-dependent lookup, so it has to share a namespace with
// NonceCase; failures then show the case's name.
void PrintTo(const NonceCase& c, std::ostream* out) { *out << c.name; }

class StyleNonceTest : public testing::TestWithParam<NonceCase> {};

TEST_P(StyleNonceTest, ReplacesPlaceholdersAndExtendsStyleSrc) {
    const NonceCase& c = GetParam();
    EXPECT_EQ(count_style_nonce_placeholders(c.html), c.nonces.size());
    NoncedPage page = apply_style_nonces(c.html, c.policy, c.nonces);
    EXPECT_EQ(page.html, c.want_html);
    EXPECT_EQ(page.policy, c.want_policy);
}

INSTANTIATE_TEST_SUITE_P(Cases, StyleNonceTest, testing::ValuesIn(NONCE_CASES),
                         [](const testing::TestParamInfo<NonceCase>& param) {
                             std::string name = param.param.name;
                             for (char& c : name) {
                                 // GoogleTest takes only letters, digits and underscores here, and
                                 // the results must stay distinct: "empty policy" becomes
                                 // "empty_policy". The cast matters because isalnum is undefined
                                 // for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

std::vector<std::string> all_matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator at(text.begin(), text.end(), pattern), end; at != end; ++at) {
        // Keeps the first capture group, so the pattern needs one; matches come in text order,
        // which lets callers compare order too.
        found.push_back((*at)[1]);
    }
    return found;
}

TEST(FreshStyleNonce, EveryServingDrawsDistinctDecimalNonces) {
    const std::string html =
        "<style nonce=\"" + P + "\"></style><style nonce=\"" + P + "\"></style><style nonce=\"" + P + "\"></style>";
    // Lives across both servings, so a nonce repeated in the second page fails just like one
    // repeated within a page.
    std::set<std::string> seen;
    for (int serving = 0; serving < 2; ++serving) {
        auto page = apply_fresh_style_nonces(html, POLICY);
        ASSERT_TRUE(page.has_value()) << page.error();
        std::vector<std::string> in_page = all_matches(page->html, std::regex("nonce=\"([^\"]*)\""));
        std::vector<std::string> in_policy = all_matches(page->policy, std::regex("'nonce-([^']*)'"));
        // Without this count, two empty lists would compare equal and the loop below would check
        // nothing.
        ASSERT_EQ(in_page.size(), 3U);
        EXPECT_EQ(in_policy, in_page);
        for (const std::string& nonce : in_page) {
            EXPECT_TRUE(std::regex_match(nonce, std::regex("0|[1-9][0-9]*"))) << nonce;
            EXPECT_TRUE(seen.insert(nonce).second) << "nonce drawn twice: " << nonce;
        }
    }
}

TEST(FreshStyleNonce, PageWithoutPlaceholderKeepsThePolicy) {
    auto page = apply_fresh_style_nonces("<p>plain</p>", POLICY);
    ASSERT_TRUE(page.has_value()) << page.error();
    EXPECT_EQ(page->html, "<p>plain</p>");
    EXPECT_EQ(page->policy, POLICY);
}

}  // namespace
}  // namespace orvane::shell
