// The embedded-page origin's content policy at work in a real WebKit.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "loopback_server.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

// Loads pages of the app's own origin into a real web view and reads back, by JavaScript run in
// the page, what the content policy let through: computed colours, image widths, the policy text
// of a violation report. One app and its "origin" window serve the whole suite, so a test using
// that view loads its own page first instead of relying on the one left there. Pages from a
// loopback server give the contrast, as a refused image source or as a second window on an
// external page.
class OriginTest : public testing::Test {
protected:
    // The order matters: app_ is filled only from a build that succeeded, and view() can find the
    // window only once create_window has made it.
    static void SetUpTestSuite() {
        auto built = Builder().build(fixture_config());
        ASSERT_TRUE(built.has_value()) << built.error();
        app_.emplace(std::move(*built));
        ASSERT_TRUE(app_->create_window(window_options("origin", AppPath{"index.html"})));
        ASSERT_TRUE(LoadWatch(view()).wait_for(1));
    }
    // Destroys the app while the suite ends, not during static destruction at process exit.
    static void TearDownTestSuite() { app_.reset(); }

    // Looks the window up by its label on each call, so the label must match the one given in
    // SetUpTestSuite.
    static WebKitWebView* view() { return find_web_view(find_window("origin")); }

public:
    // Runs `body` as a function body, so it needs a `return` to give a value. An error is recorded
    // as a test failure and becomes "", letting the test go on. Public because enforced_policy, a
    // free function, calls it.
    static std::string eval(const std::string& body) {
        auto result = evaluate(view(), body);
        EXPECT_TRUE(result.has_value()) << result.error();
        return result.value_or("");
    }

protected:
    static std::optional<App> app_;
};

std::optional<App> OriginTest::app_;

// Joins the two as they are: paths come without a leading slash.
std::string origin_url(const char* path) { return std::string(APP_ORIGIN) + path; }

std::string icon_data_url() {
    // GLib allocates the text, so it is copied into the string before g_free releases it.
    gchar* base64 = g_base64_encode(icon_png().data(), icon_png().size());
    std::string url = std::string("data:image/png;base64,") + base64;
    g_free(base64);
    return url;
}

// A nonce in style-src makes the browser ignore 'unsafe-inline'. In styled.html a style element
// without the nonce therefore loses its effect, and so does a style attribute, which has no way to
// carry one.
TEST_F(OriginTest, OnlyStyleCarryingThePageNonceApplies) {
    struct Case {
        const char* page;
        const char* element;
        const char* color;  // "reference": the colour of an element no rule styles
    };
    const Case cases[] = {
        {"styled.html", "nonced", "rgb(1, 2, 3)"},
        {"styled.html", "second", "rgb(10, 11, 12)"},
        {"styled.html", "unnonced", "reference"},
        {"styled.html", "attribute", "reference"},
        // The same inline style in a page without the placeholder: no nonce,
        // so 'unsafe-inline' holds.
        {"plain.html", "unnonced", "rgb(4, 5, 6)"},
        {"plain.html", "attribute", "rgb(7, 8, 9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " #" + c.element);
        ASSERT_TRUE(load(view(), origin_url(c.page)));
        const std::string color = [](const char* id) {
            return "return getComputedStyle(document.getElementById('" + std::string(id) + "')).color;";
        }(c.element);
        // Read from the page just loaded, so the test does not depend on the default text colour
        // of the theme or the engine.
        const std::string reference = eval("return getComputedStyle(document.getElementById('reference')).color;");
        EXPECT_EQ(eval(color), std::string(c.color) == "reference" ? reference : c.color);
        // Were the nonced rule to colour everything, the "reference" cases would match without
        // proving anything.
        EXPECT_NE(reference, "rgb(1, 2, 3)");
    }
}

// Returns the first group of every match, in text order; the pattern must therefore contain a
// group. No match gives an empty vector.
std::vector<std::string> captures(const std::string& text, const char* pattern) {
    std::vector<std::string> found;
    // The iterators keep a pointer to the regex, so it has to be a named object that outlives the
    // loop.
    const std::regex compiled(pattern);
    for (std::sregex_iterator at(text.begin(), text.end(), compiled), end; at != end; ++at) {
        found.push_back((*at)[1]);
    }
    return found;
}

// The policy the page is under, as the page's own violation report gives it:
// an image from a port nobody serves is outside img-src in every page here.
std::string enforced_policy() {
    // The listener is in place before the image is requested, and the first report is enough,
    // since originalPolicy holds the whole policy and not just the directive violated.
    return OriginTest::eval(
        "const report = new Promise(resolve => document.addEventListener("
        "  'securitypolicyviolation', event => resolve(event.originalPolicy), {once: true}));"
        "new Image().src = 'http://127.0.0.1:9/probe.png';"
        "return await report;");
}

TEST_F(OriginTest, EachLoadCarriesFreshNoncesInPageAndPolicy) {
    std::vector<std::vector<std::string>> loads;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(load(view(), origin_url("styled.html")));
        // Taken from the source as delivered, because browsers can hide a nonce's value from the
        // DOM.
        const std::vector<std::string> in_page = captures(main_resource_data(view()), "nonce=\"([0-9]+)\"");
        // Fatal, as both entries are indexed below.
        ASSERT_EQ(in_page.size(), 2U);
        // The nonces join style-src in page order: "12" and "34" in the page would end it with
        // 'nonce-12' 'nonce-34'.
        EXPECT_EQ(enforced_policy(),
                  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline' 'nonce-" + in_page[0] +
                      "' 'nonce-" + in_page[1] + "'; connect-src http://127.0.0.1:*");
        EXPECT_EQ(eval("return getComputedStyle(document.getElementById('nonced')).color;"), "rgb(1, 2, 3)");
        loads.push_back(in_page);
    }
    EXPECT_NE(loads[0][0], loads[1][0]);
    EXPECT_NE(loads[0][1], loads[1][1]);
}

TEST_F(OriginTest, PageWithoutPlaceholderGetsThePolicyAsConfigured) {
    ASSERT_TRUE(load(view(), origin_url("plain.html")));
    EXPECT_EQ(enforced_policy(), POLICY);
}

// `src` lands inside a single-quoted JavaScript string, so it must hold no quote or backslash. The
// script gives the image's width as text, or "blocked" on any load error, whatever its cause.
std::string image_probe(const std::string& src) {
    return "const image = new Image();"
           "const outcome = new Promise(resolve => {"
           "  image.onload = () => resolve(String(image.naturalWidth));"
           "  image.onerror = () => resolve('blocked'); });"
           "image.src = '" +
           src +
           "';"
           "return await outcome;";
}

TEST_F(OriginTest, ImagesComeFromTheOriginAndDataUrlsOnly) {
    LoopbackServer server({{"/blocked.png", {"image/png", "not checked"}}});
    ASSERT_TRUE(load(view(), origin_url("index.html")));
    EXPECT_EQ(eval("return String(document.getElementById('mark').naturalWidth);"), std::to_string(ICON_WIDTH));
    EXPECT_EQ(eval(image_probe("icon.png")), std::to_string(ICON_WIDTH));
    EXPECT_EQ(eval(image_probe(icon_data_url())), std::to_string(ICON_WIDTH));
    EXPECT_EQ(eval(image_probe(server.origin() + "/blocked.png")), "blocked");
    // The served body is no real PNG and would give "blocked" even if fetched; the request count
    // is what shows that the policy stopped it.
    EXPECT_EQ(server.requests("/blocked.png"), 0);
}

TEST_F(OriginTest, ExternalPagesAreNotUnderThePolicy) {
    // Kept in a variable because begin() and end() below must belong to the same object.
    const auto icon = icon_png();
    LoopbackServer server({
        {"/page.html",
         {"text/html",
          "<!DOCTYPE html><title>viewer</title><style>p { color: rgb(4, 5, 6); }</style>"
          "<p id=\"text\">viewer</p><img id=\"picture\" src=\"/picture.png\">"}},
        {"/picture.png", {"image/png", std::string(icon.begin(), icon.end())}},
    });
    ASSERT_TRUE(app_->create_window(window_options("external", ExternalUrl{server.origin() + "/page.html"})));
    WebKitWebView* external = find_web_view(find_window("external"));
    ASSERT_TRUE(LoadWatch(external).wait_for(1));
    auto text_color = evaluate(external, "return getComputedStyle(document.getElementById('text')).color;");
    auto picture = evaluate(external, image_probe("/picture.png"));
    auto channel = evaluate(external, "return typeof window.webkit;");
    // The answers are already held as values, so the window can go before they are checked and is
    // not left for later tests.
    gtk_widget_destroy(GTK_WIDGET(find_window("external")));

    EXPECT_EQ(text_color.value_or(text_color.error()), "rgb(4, 5, 6)");
    EXPECT_EQ(picture.value_or(picture.error()), std::to_string(ICON_WIDTH));
    // The page's own image and the probe share this URL, and the second may come from the cache,
    // so the exact count is left open.
    EXPECT_GE(server.requests("/picture.png"), 1);
    EXPECT_EQ(channel.value_or(channel.error()), "undefined");
}

// WebKit offers window.webkit to a page for posting to registered script message handlers; its
// absence means the page has none to call.
TEST_F(OriginTest, PagesHaveNoChannelToTheShell) {
    ASSERT_TRUE(load(view(), origin_url("index.html")));
    EXPECT_EQ(eval("return typeof window.webkit;"), "undefined");
}

}  // namespace
}  // namespace orvane::shell
