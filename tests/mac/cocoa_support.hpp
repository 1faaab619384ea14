// Helpers for driving the Cocoa backend's windows and web views from the
// tests, on top of the Cocoa driver (driver.hpp) and the shared fixture.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <string>
#include <vector>

#include "driver.hpp"
#include "fixture.hpp"

namespace orvane::test_support {

// The open window titled `title`, or nil.
NSWindow* find_window(const char* title);

// Orders the window front as the key window and waits until it is; whether
// it became key.
bool make_key(NSWindow* window);

// The window's web view (in its content view), or nil.
WKWebView* web_view_of(NSWindow* window);

// The backend's open windows titled `label`: each has a web view and the
// backend's delegate, which a closing window loses.
std::vector<NSWindow*> open_windows(const char* label);

// A string of exactly these UTF-16 code units, an unpaired surrogate too,
// as WebKit hands over what a script wrote. (GNUstep makes no string of an
// unpaired surrogate from characters.)
NSString* code_unit_string(std::vector<unichar> units);

// A left-button event of `type` at `point` of the window's content view.
NSEvent* mouse_event(NSWindow* window, NSEventType type, NSPoint point, NSInteger clicks = 1);

// Presses and releases the left button in the middle of the window's page,
// as AppKit hands a click to the window: a user gesture.
void click_in_page(NSWindow* window);

// The strings of an array of NSString.
std::vector<std::string> strings(NSArray* array);

// A key-down event for the key equivalent `key` with `modifiers`, addressed
// to `window` (or to none).
NSEvent* key_event(NSString* key, NSEventModifierFlags modifiers, NSWindow* window = nil);

}  // namespace orvane::test_support
