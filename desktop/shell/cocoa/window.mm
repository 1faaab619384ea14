#include "shell/cocoa/window.hpp"

#include <string>

#include "shell/cocoa/origin.hpp"

namespace orvane::shell::cocoa {
namespace {

NSWindowStyleMask style_mask(const WindowOptions& options) {
    NSWindowStyleMask mask = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
    if (options.resizable) mask |= NSWindowStyleMaskResizable;
    // The overlay title bar lies over content that fills the whole window.
    if (options.title_bar_style == TitleBarStyle::Overlay) mask |= NSWindowStyleMaskFullSizeContentView;
    return mask;
}

NSSize size_of(LogicalSize size) { return NSMakeSize(size.width, size.height); }

}  // namespace

WKWebView* new_web_view(id<WKURLSchemeHandler> origin) {
    WKWebViewConfiguration* configuration = [[[WKWebViewConfiguration alloc] init] autorelease];
    [configuration setURLSchemeHandler:origin forURLScheme:ORIGIN_SCHEME];
    return [[WKWebView alloc] initWithFrame:NSMakeRect(0, 0, 800, 600) configuration:configuration];
}

NSWindow* new_window(const WindowOptions& options, WKWebView* view, id<NSWindowDelegate> delegate) {
    NSRect content = {NSZeroPoint, size_of(options.inner_size)};
    NSWindow* window = [[NSWindow alloc] initWithContentRect:content
                                                   styleMask:style_mask(options)
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    [window setReleasedWhenClosed:NO];
    [window setTitle:[NSString stringWithUTF8String:options.title.c_str()]];
    if (options.min_inner_size) [window setContentMinSize:size_of(*options.min_inner_size)];
    const bool overlay = options.title_bar_style == TitleBarStyle::Overlay;
    [window setTitlebarAppearsTransparent:overlay];
    [window setTitleVisibility:options.hidden_title ? NSWindowTitleHidden : NSWindowTitleVisible];
    [window setContentView:view];
    [window setDelegate:delegate];
    if (options.centered) [window center];

    NSString* address = [NSString stringWithUTF8String:window_address(options.url).c_str()];
    NSURL* url = address != nil ? [NSURL URLWithString:address] : nil;
    if (url != nil) [view loadRequest:[NSURLRequest requestWithURL:url]];
    if (options.visible) [window makeKeyAndOrderFront:nil];
    [window makeFirstResponder:view];
    return window;
}

}  // namespace orvane::shell::cocoa
