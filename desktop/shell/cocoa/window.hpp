// One application window: an NSWindow whose content is a WKWebView filling
// it, under an overlay title bar too.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <string>

#include "shell/cocoa/page_delegate.hpp"
#include "shell/gesture_gate.hpp"
#include "shell/shell.hpp"

// Every window of the backend. Under a title bar laid over the content,
// the page has the title bar's height too, outside AppKit's window
// buttons: a left press there that moves a few points before its release
// drags the window (performWindowDragWithEvent:), as a title bar does; one
// that does not move reaches the page as an ordinary click, once released.
// Hover and scrolling there reach the page as anywhere else. In full
// screen there is no title bar, and the page has every press. The window
// also counts the user's gestures (gesture_gate.hpp), so that one gesture
// opens at most one window outside.
@interface OrvaneWindow : NSWindow {
    orvane::shell::GestureGate* gestures_;
}
// Whether a window the page asks for may open outside now: once for each
// press of a button or a key in the window.
- (BOOL)takeUserGesture;
@end

namespace orvane::shell::cocoa {

// The height of a title bar laid over the content, in points, and how far a
// press in it moves before it drags the window.
inline constexpr CGFloat TITLE_BAR_HEIGHT = 28;
inline constexpr CGFloat TITLE_BAR_DRAG_DISTANCE = 3;

// A web view (retained, for the caller to release) whose configuration
// serves the embedded-page origin through `origin`, with `page` (kept by
// the caller for as long as the view is used) as its UI and navigation
// delegate.
WKWebView* new_web_view(id<WKURLSchemeHandler> origin, OrvanePageDelegate* page);

// The web view of a window from new_window, or nil once it has been taken
// out.
WKWebView* web_view_in(NSWindow* window);

// The URL of `address` (window_address), or nil when it is not one.
NSURL* address_url(const std::string& address);

// Builds the window described by options around `view` (from new_web_view,
// in no window yet), which fills it, and shows it when options.visible; loading its content
// is the caller's. The window is retained for the caller, is not released
// when closed, and reports to `delegate`.
NSWindow* new_window(const WindowOptions& options, WKWebView* view, id<NSWindowDelegate> delegate);

}  // namespace orvane::shell::cocoa
