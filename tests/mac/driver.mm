// The shell suite's driver on the Cocoa backend: windows found by title (the
// suite titles them by label), keys sent as AppKit delivers key equivalents.
#include "driver.hpp"

#include <vector>

#include "app_kit_stand_in.h"
#include "cocoa_support.hpp"
#include "web_view_stand_in.h"

namespace orvane::test_support {
namespace {

// The backend's open windows titled `label`: each has a web view and the
// backend's delegate, which a closing window loses.
std::vector<NSWindow*> open_windows(const char* label) {
    std::vector<NSWindow*> found;
    NSString* title = [NSString stringWithUTF8String:label];
    for (NSWindow* window in [NSApp windows]) {
        if ([window delegate] != nil && web_view_of(window) != nil && [[window title] isEqualToString:title]) {
            found.push_back(window);
        }
    }
    return found;
}

}  // namespace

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

// The stand-in window counts toggleFullScreen: rather than changing what
// GNUstep shows: one toggle is one change of state.
bool press_full_screen_key(const char* label) {
    NSWindow* window = find_window(label);
    if (window == nil || !make_key(window)) return false;
    const NSUInteger before = [window fullScreenToggleCount];
    [NSApp sendEvent:key_event(@"f", NSEventModifierFlagCommand | NSEventModifierFlagControl, window)];
    return [window fullScreenToggleCount] == before + 1;
}

namespace {

std::string header(NSHTTPURLResponse* response, NSString* name) {
    NSString* value = [[response allHeaderFields] objectForKey:name];
    return value != nil ? [value UTF8String] : "-";
}

}  // namespace

// The stand-in web view records what the scheme handler gave each task, and
// any use of the task out of order, which is a fault here.
ServedPage load_in_window(const char* label, const std::string& url) {
    ServedPage page;
    WKWebView* view = nil;
    for (NSWindow* window : open_windows(label)) view = web_view_of(window);
    if (view == nil) {
        page.faults.emplace_back("no such window");
        return page;
    }
    [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:[NSString stringWithUTF8String:url.c_str()]]]];
    StandInAnswer* raw = [[view standInAnswers] lastObject];
    if (raw == nil) {
        page.faults.emplace_back("no task started");
        return page;
    }
    if (!spin_until([raw] { return [raw ended]; })) page.faults.emplace_back("the load never ended");
    if (!raw->finished) page.faults.emplace_back("the task was not finished");
    for (const std::string& misuse : strings(raw->misuse)) page.faults.push_back(misuse);
    page.body.assign(static_cast<const char*>([raw->body bytes]), [raw->body length]);
    id response = raw->response;
    if ([response isKindOfClass:[NSHTTPURLResponse class]]) {
        page.status = static_cast<long>([response statusCode]);
        page.type = header(response, @"Content-Type");
        page.policy = header(response, @"Content-Security-Policy");
        if (header(response, @"Content-Length") != std::to_string(page.body.size())) {
            page.faults.emplace_back("the length is not the body's");
        }
    } else {
        page.faults.emplace_back("not an HTTP response");
    }
    return page;
}

const bool QUIT_ENDS_THE_PROCESS = true;

// GNUstep's own words follow the prefix.
std::optional<std::string> no_display_error(std::string_view) { return std::nullopt; }

}  // namespace orvane::test_support
