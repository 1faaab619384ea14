// One application window: an NSWindow whose content is a WKWebView filling
// it, with, under an overlay title bar, a strip along the top that moves the
// window.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <string>

#include "shell/cocoa/page_delegate.hpp"
#include "shell/shell.hpp"

// Transparent, over the top of the web view in a window whose title bar
// lies over its content, where a standard title bar would be: a press on it
// starts a window drag, as on a title bar, where the web view would take
// the press and leave the window where it is, and a double click does what
// the user's setting for the title bar says. Hidden while the window is in
// full screen, where there is no title bar and the page takes the clicks.
@interface OrvaneTitleBarDragStrip : NSView {
    NSWindow* observed_;  // not retained: the window whose full screen it follows
}
@end

namespace orvane::shell::cocoa {

// The drag strip's height in points: the title bar's.
inline constexpr CGFloat TITLE_BAR_HEIGHT = 28;

// A web view (retained, for the caller to release) whose configuration
// serves the embedded-page origin through `origin`, with `page` (kept by
// the caller for as long as the view is used) as its UI and navigation
// delegate.
WKWebView* new_web_view(id<WKURLSchemeHandler> origin, OrvanePageDelegate* page);

// The web view of a window from new_window, or nil once it has been taken
// out.
WKWebView* web_view_in(NSWindow* window);

// What a double click on a title bar does, as the user's setting (the
// global default AppleActionOnDoubleClick) says: "Minimize" minimises the
// window, "None" does nothing, and "Maximize", or no setting, zooms it,
// unless it cannot be resized.
void title_bar_double_click(NSWindow* window);

// The URL of `address` (window_address), or nil when it is not one.
NSURL* address_url(const std::string& address);

// Builds the window described by options around `view` (from new_web_view,
// in no window yet), which fills it, with the drag strip on top under an
// overlay title bar, and shows it when options.visible; loading its content
// is the caller's. The window is retained for the caller, is not released
// when closed, and reports to `delegate`.
NSWindow* new_window(const WindowOptions& options, WKWebView* view, id<NSWindowDelegate> delegate);

}  // namespace orvane::shell::cocoa
