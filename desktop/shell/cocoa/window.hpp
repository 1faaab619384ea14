// One application window: an NSWindow whose content view is a WKWebView.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include "shell/shell.hpp"

namespace orvane::shell::cocoa {

// A web view (retained, for the caller to release) whose configuration
// serves the embedded-page origin through `origin`.
WKWebView* new_web_view(id<WKURLSchemeHandler> origin);

// Builds the window described by options around `view` (from new_web_view,
// in no window yet), starts loading its content and shows it when
// options.visible. The window is retained for the caller, is not released
// when closed, and reports to `delegate`.
NSWindow* new_window(const WindowOptions& options, WKWebView* view, id<NSWindowDelegate> delegate);

}  // namespace orvane::shell::cocoa
