// The content policy of the manifest, as the real app serves its pages and as
// the real WebKit enforces it on them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "app.hpp"
#include "gui_support.hpp"
#include "shell/shell.hpp"

namespace orvane {
namespace {

using test_support::evaluate;
using test_support::find_web_view;
using test_support::find_window;

// The policy as the manifest states it, read from the file itself.
std::string manifest_policy() {
    std::ifstream in(ORVANE_MANIFEST_FILE);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::smatch found;
    // The capture runs to the next double quote, so the single quotes inside a policy are kept. A
    // file that cannot be opened leaves the text empty, which ends here as an empty result too.
    if (!std::regex_search(text, found, std::regex("\"contentSecurityPolicy\"\\s*:\\s*\"([^\"]*)\""))) return "";
    return found[1];
}

// The policy as the page runs under it: what a violation reports.
std::string enforced_policy(WebKitWebView* view) {
    // The listener must be in place before the image is requested, and the policy must refuse that
    // image: without a violation the promise never resolves.
    auto policy = evaluate(view,
                           "const report = new Promise(resolve => document.addEventListener("
                           "  'securitypolicyviolation', event => resolve(event.originalPolicy), {once: true}));"
                           "new Image().src = 'http://127.0.0.1:9/probe.png';"
                           "return await report;");
    EXPECT_TRUE(policy) << policy.error();
    // A failed evaluation is recorded without ending the test, and the empty string then fails the
    // caller's comparison as well.
    return policy.value_or("");
}

TEST(AppPolicy, PagesRunUnderTheManifestPolicyPlusTheirStyleNonces) {
    const std::string policy = manifest_policy();
    ASSERT_FALSE(policy.empty());
    auto app = shell::Builder().build(configuration_context());
    ASSERT_TRUE(app) << app.error();
    shell::WindowOptions options;
    options.label = "policy";
    options.url = shell::AppPath{"index.html"};
    ASSERT_TRUE(app->create_window(options));
    WebKitWebView* view = find_web_view(find_window("policy"));

    for (const char* page : {"index.html", "error.html"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(test_support::load(view, std::string(shell::APP_ORIGIN) + page));
        // The nonces are taken from the very response the view has loaded, so they can be matched
        // with the policy in force on that document.
        const std::string served = test_support::main_resource_data(view);
        std::string nonces;
        const std::regex nonce("nonce=\"([0-9]+)\"");
        // Collected in document order, each with a leading space: nonces 12 and 34 give "
        // 'nonce-12' 'nonce-34'", ready to follow the last style source.
        for (auto it = std::sregex_iterator(served.begin(), served.end(), nonce); it != std::sregex_iterator(); ++it) {
            nonces += " 'nonce-" + (*it)[1].str() + "'";
        }
        // With no nonces the expected text would be the manifest's policy unchanged, and the
        // comparison would prove nothing about them.
        ASSERT_FALSE(nonces.empty()) << "the page carries no style nonce";
        std::string expected = policy;
        const std::string style = "style-src 'self' 'unsafe-inline'";
        ASSERT_NE(expected.find(style), std::string::npos);
        expected.insert(expected.find(style) + style.size(), nonces);
        // The whole text is compared, so the order and spacing of the nonces count too.
        EXPECT_EQ(enforced_policy(view), expected);

        // Inline style without the nonce is refused under that policy.
        auto styled = evaluate(view,
                               "const probe = document.createElement('div');"
                               "probe.setAttribute('style', 'width: 123px');"
                               "document.body.appendChild(probe);"
                               "return String(probe.getBoundingClientRect().width === 123);");
        ASSERT_TRUE(styled) << styled.error();
        // A nonce among the style sources makes the browser disregard 'unsafe-inline', and a style
        // attribute cannot carry a nonce, so the width is not applied.
        EXPECT_EQ(*styled, "false");
    }
    test_support::destroy_all_windows();
}

}  // namespace
}  // namespace orvane
