// The page origin's answers as a window's web view receives them, on
// whichever backend the suite is built with.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "driver.hpp"
#include "fixture.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

// The nonces of a served page, in page order; the page must be the fixture
// page with exactly these in place of its placeholders.
std::vector<std::string> nonces_of(const ServedPage& served, const std::string& page) {
    std::vector<std::string> nonces;
    const std::regex nonce("nonce=\"([0-9]+)\"");
    for (std::sregex_iterator at(served.body.begin(), served.body.end(), nonce), end; at != end; ++at) {
        nonces.push_back((*at)[1]);
    }
    std::string expected = page;
    for (const std::string& value : nonces) {
        const auto placeholder = expected.find(STYLE_NONCE_PLACEHOLDER);
        if (placeholder == std::string::npos) break;
        expected.replace(placeholder, STYLE_NONCE_PLACEHOLDER.size(), value);
    }
    EXPECT_EQ(served.body, expected);
    return nonces;
}

std::string policy_with(const std::vector<std::string>& nonces) {
    std::string policy = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'";
    for (const std::string& nonce : nonces) policy += " 'nonce-" + nonce + "'";
    return policy + "; connect-src http://127.0.0.1:*";
}

TEST(ServedPages, ThePageSetByPathWithFreshNoncesAndThePolicy) {
    Log log;
    run_app(log, {window_options("pages", AppPath{"plain.html"})}, [](App&, Log& steps) {
        if (!wait_until_on_screen("pages")) return fail_step(steps, "window never on screen");

        std::vector<std::vector<std::string>> served;
        for (const char* url : {"orvane://localhost/index.html", "orvane://localhost/", "orvane://localhost"}) {
            SCOPED_TRACE(url);
            const ServedPage page = load_in_window("pages", url);
            EXPECT_EQ(page.faults, std::vector<std::string>{});
            EXPECT_EQ(page.status, 200);
            EXPECT_EQ(page.type, "text/html");
            const auto nonces = nonces_of(page, page_text("/index.html"));
            EXPECT_EQ(nonces.size(), 2u);
            EXPECT_EQ(std::set<std::string>(nonces.begin(), nonces.end()).size(), nonces.size());  // distinct
            EXPECT_EQ(page.policy, policy_with(nonces));
            served.push_back(nonces);
        }
        // Every serving draws new nonces.
        EXPECT_NE(served[0], served[1]);
        EXPECT_NE(served[1], served[2]);

        const struct {
            const char* url;
            long status;
            const char* type;
            std::string body;
            const char* policy;
        } cases[] = {
            {"orvane://localhost/plain.html", 200, "text/html", page_text("/plain.html"), POLICY.c_str()},
            {"orvane://localhost/icon.png", 200, "image/png", page_text("/icon.png"), "-"},
            {"orvane://localhost/missing.html", 404, "text/plain", "Not Found\n", "-"},
            {"orvane://localhost/index.html/", 404, "text/plain", "Not Found\n", "-"},
            {"orvane://elsewhere/index.html", 404, "text/plain", "Not Found\n", "-"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.url);
            const ServedPage page = load_in_window("pages", c.url);
            EXPECT_EQ(page.faults, std::vector<std::string>{});
            EXPECT_EQ(page.status, c.status);
            EXPECT_EQ(page.type, c.type);
            EXPECT_EQ(page.body, c.body);
            EXPECT_EQ(page.policy, c.policy);
        }
        close_window("pages");
        steps.push_back("closed");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

}  // namespace
}  // namespace orvane::shell
