// A warmed-up web view, taken over by the first window, serves the origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocoa_support.hpp"
#include "web_view_stand_in.h"

namespace orvane::shell {
namespace {

using namespace test_support;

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
        const ServedPage page = load_in_window("first", "orvane://localhost/plain.html");
        EXPECT_EQ(page.faults, std::vector<std::string>{});
        EXPECT_EQ(page.body, page_text("/plain.html"));
        close_window("first");
        close_window("second");
        steps.push_back("closed");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "closed", "exit requested", "exit"}));
}

}  // namespace
}  // namespace orvane::shell
