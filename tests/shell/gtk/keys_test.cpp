// Keys the shell leaves alone reach the page, in a real WebKit.
#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

TEST(Keys, OtherKeysReachThePage) {
    Log log;
    run_app(log, {window_options("main", AppPath{"styled.html"})}, [](App&, Log& steps) {
        if (!wait_until_on_screen("main")) return fail_step(steps, "window never on screen");
        WebKitWebView* view = find_web_view(find_window("main"));
        // Fails until the page has loaded.
        const std::string value = "const field = document.getElementById('field'); field.focus(); return field.value;";
        if (!wait_for_result(view, value, "")) return fail_step(steps, "focus");
        // Typing, then select-all (an editing key of the web view) and typing
        // over the selection.
        send_key(find_window("main"), GDK_KEY_x, GdkModifierType{});
        send_key(find_window("main"), GDK_KEY_x, GdkModifierType{});
        steps.push_back(wait_for_result(view, value, "xx") ? "typed" : "typing lost");
        send_key(find_window("main"), GDK_KEY_a, GDK_CONTROL_MASK);
        send_key(find_window("main"), GDK_KEY_y, GdkModifierType{});
        steps.push_back(wait_for_result(view, value, "y") ? "replaced" : "select-all lost");
        close_window("main");
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "typed", "replaced", "exit requested", "exit"}));
}

}  // namespace
}  // namespace orvane::shell
