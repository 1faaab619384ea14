#include "shell/cocoa/window.hpp"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <string>

#include "shell/cocoa/origin.hpp"

@implementation OrvaneTitleBarDragStrip

// In full screen the title bar is gone and the top of the page takes the
// clicks: the strip hides while its window is in full screen.
- (void)viewDidMoveToWindow {
    [super viewDidMoveToWindow];
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center removeObserver:self];
    NSWindow* window = [self window];
    if (window == nil) return;
    [center addObserver:self
               selector:@selector(enteringFullScreen:)
                   name:NSWindowWillEnterFullScreenNotification
                 object:window];
    [center addObserver:self
               selector:@selector(leftFullScreen:)
                   name:NSWindowDidExitFullScreenNotification
                 object:window];
}

- (void)enteringFullScreen:(NSNotification*)notification {
    (void)notification;
    [self setHidden:YES];
}

- (void)leftFullScreen:(NSNotification*)notification {
    (void)notification;
    [self setHidden:NO];
}

- (void)dealloc {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [super dealloc];
}

- (BOOL)mouseDownCanMoveWindow {
    return YES;
}

// Like a title bar, it moves a window that is not yet key at the first
// press.
- (BOOL)acceptsFirstMouse:(NSEvent*)event {
    (void)event;
    return YES;
}

// A press drags the window; a double click does what a double click on a
// title bar does.
- (void)mouseDown:(NSEvent*)event {
    if ([event clickCount] == 2) {
        orvane::shell::cocoa::title_bar_double_click([self window]);
    } else {
        [[self window] performWindowDragWithEvent:event];
    }
}

@end

namespace orvane::shell::cocoa {

void title_bar_double_click(NSWindow* window) {
    NSString* action = [[NSUserDefaults standardUserDefaults] stringForKey:@"AppleActionOnDoubleClick"];
    if ([action isEqualToString:@"None"]) return;
    if ([action isEqualToString:@"Minimize"]) {
        [window miniaturize:nil];
    } else {
        [window zoom:nil];
    }
}

WKWebView* web_view_in(NSWindow* window) {
    for (NSView* view in [[window contentView] subviews]) {
        if ([view isKindOfClass:[WKWebView class]]) return static_cast<WKWebView*>(view);
    }
    return nil;
}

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

WKWebView* new_web_view(id<WKURLSchemeHandler> origin, OrvanePageDelegate* page) {
    WKWebViewConfiguration* configuration = [[[WKWebViewConfiguration alloc] init] autorelease];
    [configuration setURLSchemeHandler:origin forURLScheme:ORIGIN_SCHEME];
    WKWebView* view = [[WKWebView alloc] initWithFrame:NSMakeRect(0, 0, 800, 600) configuration:configuration];
    [view setUIDelegate:page];
    [view setNavigationDelegate:page];
    return view;
}

NSWindow* new_window(const WindowOptions& options, WKWebView* view, id<NSWindowDelegate> delegate) {
    const NSRect content_rect = {NSZeroPoint, size_of(options.inner_size)};
    NSWindow* window = [[NSWindow alloc] initWithContentRect:content_rect
                                                   styleMask:style_mask(options)
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    [window setReleasedWhenClosed:NO];
    [window setTitle:[NSString stringWithUTF8String:options.title.c_str()]];
    if (options.min_inner_size) [window setContentMinSize:size_of(*options.min_inner_size)];
    const bool overlay = options.title_bar_style == TitleBarStyle::Overlay;
    [window setTitlebarAppearsTransparent:overlay];
    [window setTitleVisibility:options.hidden_title ? NSWindowTitleHidden : NSWindowTitleVisible];
    // A plain content view holds the web view, sized to fill it, and the
    // drag strip over the web view's top.
    NSView* content = [[[NSView alloc] initWithFrame:content_rect] autorelease];
    [window setContentView:content];
    const NSRect bounds = [content bounds];
    [view setFrame:bounds];
    [view setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [content addSubview:view];
    if (overlay) {
        const NSRect top = NSMakeRect(0, NSMaxY(bounds) - TITLE_BAR_HEIGHT, NSWidth(bounds), TITLE_BAR_HEIGHT);
        OrvaneTitleBarDragStrip* strip = [[[OrvaneTitleBarDragStrip alloc] initWithFrame:top] autorelease];
        [strip setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
        [content addSubview:strip positioned:NSWindowAbove relativeTo:view];
    }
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
