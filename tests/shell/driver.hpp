// What the backend-neutral shell suite asks of a toolkit: spin its loop, find
// a window by label, close it the ways a user or the app does, and press the
// shell's keys in it. Each backend's test support defines these (GTK in
// gtk/driver.cpp, Cocoa in tests/mac/driver.mm); the suite's files include
// nothing of a toolkit. Main thread only, with a built App.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test_support {

// Runs the event loop until done() holds or `seconds` have passed; whether
// it held.
bool spin_until(const std::function<bool()>& done, double seconds = 60);

enum class WindowState {
    None,    // no open window has the label
    Hidden,  // open, not asked to show
    Shown,   // asked to show (it may not be on screen yet)
};
WindowState window_state(const char* label);

// Waits until the window is on screen and takes keys; whether it did.
bool wait_until_on_screen(const char* label);

// Closes the window as the app itself does (no question to the page).
void close_window(const char* label);

// Closes the window as its title bar's close button does.
void close_from_title_bar(const char* label);

// Closes every open window, shown or hidden.
void close_all_windows();

// Presses the Close Window key (Ctrl+W, Command-W) in the window; whether
// the window closed.
bool press_close_key(const char* label);

// Presses the Quit key (Ctrl+Q, Command-Q) in the window.
void press_quit_key(const char* label);

// Presses the full-screen key (F11, Control-Command-F) in the window;
// whether the window went into or out of full screen, once.
bool press_full_screen_key(const char* label);

// What a web view received for one load, as the page origin answered it.
struct ServedPage {
    long status = 0;
    std::string type;    // the Content-Type
    std::string policy;  // the Content-Security-Policy header, "-" when none
    std::string body;
    // What the driver saw go wrong on the way (a load that never ended, a
    // length that does not match the body, the toolkit's API misused).
    std::vector<std::string> faults;
};

// Loads `url` in the window's web view and waits until the load has ended.
ServedPage load_in_window(const char* label, const std::string& url);

// Whether Quit ends the process from inside the loop, as AppKit's
// terminate: does, rather than returning from App::run.
extern const bool QUIT_ENDS_THE_PROCESS;

// The whole error a build gives when the display `display` cannot be opened,
// where the toolkit adds none of its own words; nullopt where it does.
std::optional<std::string> no_display_error(std::string_view display);

}  // namespace orvane::test_support
