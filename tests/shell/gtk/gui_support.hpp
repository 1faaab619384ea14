// Helpers for driving real GTK windows and WebKit views from the tests, on
// top of the GTK driver (spin_until and the rest of driver.hpp).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "driver.hpp"

namespace orvane::test_support {

// The live toplevel whose widget name is label, or null.
GtkWindow* find_window(const char* label);
WebKitWebView* find_web_view(GtkWindow* window);

// Counts finished loads of one web view.
class LoadWatch {
public:
    explicit LoadWatch(WebKitWebView* view);
    ~LoadWatch();
    LoadWatch(const LoadWatch&) = delete;
    LoadWatch& operator=(const LoadWatch&) = delete;

    // Waits until `count` loads in all have finished.
    bool wait_for(int count);

private:
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    WebKitWebView* view_;
    gulong handler_;
    int finished_ = 0;
};

// Loads uri into view as the shell's own load (any origin goes) and waits
// until the load has finished.
bool load(WebKitWebView* view, const std::string& uri);

// Runs the body of an async JavaScript function in the page and returns its
// result as text, or the JavaScript error.
std::expected<std::string, std::string> evaluate(WebKitWebView* view, const std::string& body);

// Evaluates body again and again until it gives `expected` (false after a
// minute).
bool wait_for_result(WebKitWebView* view, const std::string& body, const std::string& expected);

// Destroys every toplevel window.
void destroy_all_windows();

// The served bytes of the view's main resource.
std::string main_resource_data(WebKitWebView* view);

// Moves the pointer to (x, y) of `widget` and clicks `button` there, through
// the X server (xdotool), as the user's mouse would; false when xdotool
// failed. The widget must be on screen.
bool click_in(GtkWidget* widget, int x, int y, int button = 1);

// Sends a key press and release to the window as the display would.
void send_key(GtkWindow* window, guint keyval, GdkModifierType modifiers);

}  // namespace orvane::test_support
