#include "shell/cocoa/window.hpp"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/cocoa/origin.hpp"

@implementation OrvaneTitleBarDragStrip

// In full screen the title bar is gone and the top of the page takes the
// clicks: the strip hides while its window is in full screen.
- (void)viewDidMoveToWindow {
    [super viewDidMoveToWindow];
    [self stopObserving];
    observed_ = [self window];
    if (observed_ == nil) return;
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center addObserver:self
               selector:@selector(enteringFullScreen:)
                   name:NSWindowWillEnterFullScreenNotification
                 object:observed_];
    [center addObserver:self
               selector:@selector(leftFullScreen:)
                   name:NSWindowDidExitFullScreenNotification
                 object:observed_];
}

// Removes the observations viewDidMoveToWindow added, and no other.
- (void)stopObserving {
    if (observed_ == nil) return;
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center removeObserver:self name:NSWindowWillEnterFullScreenNotification object:observed_];
    [center removeObserver:self name:NSWindowDidExitFullScreenNotification object:observed_];
    observed_ = nil;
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
    [self stopObserving];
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
    } else if (([window styleMask] & NSWindowStyleMaskResizable) != 0) {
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

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// when it does not start with one.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                               : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                              : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
    }
    // No overlong form, no surrogate, nothing past U+10FFFF.
    const unsigned char second = byte(1);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
        (lead == 0xf4 && second > 0x8f)) {
        return 0;
    }
    return length;
}

// A window title as AppKit takes it, never nil: each byte of `title` that is
// not part of well-formed UTF-8 shows as U+FFFD.
NSString* title_text(std::string_view title) {
    std::string shown;
    while (!title.empty()) {
        const std::size_t length = utf8_sequence_length(title);
        shown.append(length != 0 ? title.substr(0, length) : std::string_view("\xef\xbf\xbd"));
        title.remove_prefix(length != 0 ? length : 1);
    }
    return [[[NSString alloc] initWithBytes:shown.data() length:shown.size() encoding:NSUTF8StringEncoding]
        autorelease];
}

}  // namespace

NSURL* address_url(const std::string& address) {
    NSString* text = [NSString stringWithUTF8String:address.c_str()];
    return text != nil ? [NSURL URLWithString:text] : nil;
}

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
    [window setTitle:title_text(options.title)];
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
    if (options.visible) [window makeKeyAndOrderFront:nil];
    [window makeFirstResponder:view];
    return window;
}

}  // namespace orvane::shell::cocoa
