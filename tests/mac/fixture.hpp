// The page set, configuration and helpers the Cocoa backend's tests share.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace orvane::test_support {

inline const std::string POLICY =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src http://127.0.0.1:*";
inline constexpr int ICON_SIZE = 4;  // of the fixture's window icon, in pixels

// index.html (two style-nonce placeholders), plain.html (none) and icon.png
// (a few bytes), served under POLICY; a 4 x 4 window icon whose pixel
// (x, y) is {x * 60, y * 60, 200, 255 - x - y}.
shell::Config fixture_config();
std::string page_text(const char* path);  // the fixture's bytes at "/index.html" etc.

// Options for a window titled by its label; the other fields keep their
// defaults.
shell::WindowOptions window_options(const char* label, shell::WindowUrl url = shell::AppPath{"index.html"});

// The open window titled `title`, or nil.
NSWindow* find_window(const char* title);

// Orders the window front as the key window and waits until it is; whether
// it became key.
bool make_key(NSWindow* window);

// The window's web view (in its content view), or nil.
WKWebView* web_view_of(NSWindow* window);

// The strings of an array of NSString.
std::vector<std::string> strings(NSArray* array);

// A key-down event for the key equivalent `key` with `modifiers`, addressed
// to `window` (or to none).
NSEvent* key_event(NSString* key, NSEventModifierFlags modifiers, NSWindow* window = nil);

// Runs the event loop until `done` holds or `seconds` have passed; whether
// it held.
bool spin_until(const std::function<bool()>& done, double seconds = 10);

// How a test run in a child process ended, and what it printed.
struct ChildRun {
    int status = 0;  // the wait status
    std::string out;
    std::string err;
};

// Runs this test binary again with only the test `filter` and with the
// environment variable `marker` set to `value` (the child test runs only when
// it sees it). A child still running after 60 s is killed, and the test fails.
ChildRun run_in_child(const char* filter, const char* marker, const char* value = "1");

using Log = std::vector<std::string>;
std::string event_name(shell::RunEvent event);

// Builds an app from fixture_config() whose setup hook logs "setup" and
// opens `windows`, and runs it, logging every run event. `drive` runs after
// Ready, on the main thread inside the loop; `at_exit` when Exit arrives.
// The process aborts should the run last more than two minutes.
int run_app(Log& log, const std::vector<shell::WindowOptions>& windows,
            const std::function<void(shell::App&, Log&)>& drive,
            const std::function<void(Log&)>& at_exit = nullptr);

}  // namespace orvane::test_support
