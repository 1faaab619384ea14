// The shell suite's driver on the Cocoa backend: windows found by title (the
// suite titles them by label), keys sent as AppKit delivers key equivalents.
// What reads the stand-ins' records is in driver_stand_in.mm.
#include "driver.hpp"

#include "cocoa_support.hpp"

namespace orvane::test_support {

// A closing window has left the list (and lost its delegate) before it has
// left the screen: it is Shown while still visible.
WindowState window_state(const char* label) {
    if (find_window(label) != nil) return WindowState::Shown;
    return open_windows(label).empty() ? WindowState::None : WindowState::Hidden;
}

bool wait_until_on_screen(const char* label) {
    return spin_until([&] { return find_window(label) != nil; });
}

void close_window(const char* label) {
    for (NSWindow* window : open_windows(label)) [window close];
}

void close_from_title_bar(const char* label) {
    for (NSWindow* window : open_windows(label)) [window performClose:nil];
}

void close_all_windows() {
    for (NSWindow* window in [[[NSApp windows] copy] autorelease]) {
        if ([window delegate] != nil && web_view_of(window) != nil) [window close];
    }
}

// The virtual display's window manager may move the focus between making
// the window key and the press, so a press that reached no window is tried
// again, up to three times.
bool press_close_key(const char* label) {
    for (int attempt = 0; attempt < 3 && find_window(label) != nil; ++attempt) {
        NSWindow* window = find_window(label);
        if (make_key(window)) [NSApp sendEvent:key_event(@"w", NSEventModifierFlagCommand, window)];
    }
    return find_window(label) == nil;
}

void press_quit_key(const char* label) {
    // Command-Q reaches the menu whichever window is key (none need be).
    [[NSApp mainMenu] performKeyEquivalent:key_event(@"q", NSEventModifierFlagCommand, find_window(label))];
}

const bool QUIT_ENDS_THE_PROCESS = true;

// GNUstep's own words follow the prefix.
std::optional<std::string> no_display_error(std::string_view) { return std::nullopt; }

}  // namespace orvane::test_support
