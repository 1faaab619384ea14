// One application window: an NSWindow whose content is a WKWebView filling
// it, with, under an overlay title bar, a strip along the top that moves the
// window.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include "shell/shell.hpp"

// Transparent, over the top of the web view in a window whose title bar
// lies over its content, where a standard title bar would be: a press on it
// starts a window drag, as on a title bar, where the web view would take
// the press and leave the window where it is.
@interface OrvaneTitleBarDragStrip : NSView
@end

namespace orvane::shell::cocoa {

// The drag strip's height in points: the title bar's.
inline constexpr CGFloat TITLE_BAR_HEIGHT = 28;

// A web view (retained, for the caller to release) whose configuration
// serves the embedded-page origin through `origin`.
WKWebView* new_web_view(id<WKURLSchemeHandler> origin);

// Builds the window described by options around `view` (from new_web_view,
// in no window yet), which fills it, with the drag strip on top under an
// overlay title bar; starts loading its content and shows it when
// options.visible. The window is retained for the caller, is not released
// when closed, and reports to `delegate`.
NSWindow* new_window(const WindowOptions& options, WKWebView* view, id<NSWindowDelegate> delegate);

}  // namespace orvane::shell::cocoa
