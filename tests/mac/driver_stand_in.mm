// The part of the Cocoa driver that reads what the GNUstep check's stand-ins
// recorded: a full-screen toggle, and what the scheme handler gave a task.
#include "driver.hpp"

#include <string>

#include "app_kit_stand_in.h"
#include "cocoa_support.hpp"
#include "web_view_stand_in.h"

namespace orvane::test_support {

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

}  // namespace orvane::test_support
