// The embedded-page origin as the backend registers it on every web view.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cocoa_support.hpp"
#include "web_view_stand_in.h"

namespace orvane::shell {
namespace {

using namespace test_support;

struct Answer {
    long status = 0;
    std::string type;
    std::string policy;  // "-" when there is no such header
    std::string body;
    bool finished = false;
    std::vector<std::string> misuse;
};

std::string header(NSHTTPURLResponse* response, NSString* name) {
    NSString* value = [[response allHeaderFields] objectForKey:name];
    return value != nil ? [value UTF8String] : "-";
}

// Loads `url` in the window's web view and returns the origin's answer once
// the task, which WebKit starts from the run loop, has ended.
Answer load(WKWebView* view, NSString* url) {
    [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:url]]];
    StandInAnswer* raw = [[view standInAnswers] lastObject];
    Answer answer;
    if (raw == nil) return answer;
    EXPECT_TRUE(spin_until([raw] { return [raw ended]; })) << [url UTF8String] << " never ended";
    id response = raw->response;
    if ([response isKindOfClass:[NSHTTPURLResponse class]]) {
        answer.status = static_cast<long>([response statusCode]);
        answer.type = header(response, @"Content-Type");
        answer.policy = header(response, @"Content-Security-Policy");
        EXPECT_EQ(header(response, @"Content-Length"), std::to_string([raw->body length]));
    }
    answer.body.assign(static_cast<const char*>([raw->body bytes]), [raw->body length]);
    answer.finished = raw->finished;
    answer.misuse = strings(raw->misuse);
    return answer;
}

// The nonces of a served page, in page order; the page must be the fixture
// page with exactly these in place of its placeholders.
std::vector<std::string> nonces_of(const Answer& answer, const std::string& page) {
    std::vector<std::string> nonces;
    const std::regex nonce("nonce=\"([0-9]+)\"");
    for (std::sregex_iterator at(answer.body.begin(), answer.body.end(), nonce), end; at != end; ++at) {
        nonces.push_back((*at)[1]);
    }
    std::string expected = page;
    for (const std::string& value : nonces) {
        expected.replace(expected.find(STYLE_NONCE_PLACEHOLDER), STYLE_NONCE_PLACEHOLDER.size(), value);
    }
    EXPECT_EQ(answer.body, expected);
    return nonces;
}

std::string policy_with(const std::vector<std::string>& nonces) {
    std::string policy = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'";
    for (const std::string& nonce : nonces) policy += " 'nonce-" + nonce + "'";
    return policy + "; connect-src http://127.0.0.1:*";
}

TEST(Origin, ServesThePageSetWithFreshNoncesAndThePolicy) {
    Log log;
    run_app(log, {window_options("pages", AppPath{"index.html"})}, [](App&, Log& steps) {
        WKWebView* view = web_view_of(find_window("pages"));
        ASSERT_NE(view, nil);
        ASSERT_EQ([[view standInAnswers] count], 1u);  // the window's own load

        std::vector<std::vector<std::string>> served;
        for (NSString* url : {@"orvane://localhost/index.html", @"orvane://localhost/", @"orvane://localhost"}) {
            const Answer page = load(view, url);
            EXPECT_EQ(page.status, 200) << [url UTF8String];
            EXPECT_EQ(page.type, "text/html");
            EXPECT_TRUE(page.finished);
            EXPECT_EQ(page.misuse, std::vector<std::string>{});
            const auto nonces = nonces_of(page, page_text("/index.html"));
            ASSERT_EQ(nonces.size(), 2u);
            EXPECT_NE(nonces[0], nonces[1]);
            EXPECT_EQ(page.policy, policy_with(nonces));
            served.push_back(nonces);
        }
        // Every serving draws new nonces.
        EXPECT_NE(served[0], served[1]);
        EXPECT_NE(served[1], served[2]);

        const Answer plain = load(view, @"orvane://localhost/plain.html");
        EXPECT_EQ(plain.status, 200);
        EXPECT_EQ(plain.body, page_text("/plain.html"));
        EXPECT_EQ(plain.policy, POLICY);

        const Answer icon = load(view, @"orvane://localhost/icon.png");
        EXPECT_EQ(icon.status, 200);
        EXPECT_EQ(icon.type, "image/png");
        EXPECT_EQ(icon.body, page_text("/icon.png"));
        EXPECT_EQ(icon.policy, "-");

        for (NSString* url : {@"orvane://localhost/missing.html", @"orvane://localhost/index.html/x",
                              @"orvane://elsewhere/index.html"}) {
            const Answer missing = load(view, url);
            EXPECT_EQ(missing.status, 404) << [url UTF8String];
            EXPECT_EQ(missing.type, "text/plain");
            EXPECT_EQ(missing.body, "Not Found\n");
            EXPECT_EQ(missing.policy, "-");
            EXPECT_TRUE(missing.finished);
            EXPECT_EQ(missing.misuse, std::vector<std::string>{});
        }
        [find_window("pages") close];
        steps.push_back("closed");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

TEST(Origin, AWarmedUpViewIsTakenOverByTheFirstWindowAndServesTheOrigin) {
    Log log;
    run_app(log, {}, [](App& app, Log& steps) {
        app.warm_up();
        if (!app.create_window(window_options("first", AppPath{"plain.html"}))) return;
        if (!app.create_window(window_options("second", AppPath{"plain.html"}))) return;
        WKWebView* first = web_view_of(find_window("first"));
        WKWebView* second = web_view_of(find_window("second"));
        EXPECT_EQ(strings([first standInLoads]),
                  (std::vector<std::string>{"about:blank", "orvane://localhost/plain.html"}));
        EXPECT_EQ(strings([second standInLoads]), (std::vector<std::string>{"orvane://localhost/plain.html"}));
        EXPECT_EQ(load(first, @"orvane://localhost/plain.html").body, page_text("/plain.html"));
        [find_window("first") close];
        [find_window("second") close];
        steps.push_back("closed");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

}  // namespace
}  // namespace orvane::shell
