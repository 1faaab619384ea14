#include "shell/cocoa/window.hpp"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/cocoa/origin.hpp"

@implementation OrvaneWindow

- (void)dealloc {
    delete gestures_;
    [super dealloc];
}

- (orvane::shell::GestureGate&)gestures {
    if (gestures_ == nullptr) gestures_ = new orvane::shell::GestureGate;
    return *gestures_;
}

- (BOOL)takeUserGesture {
    return [self gestures].take() ? YES : NO;
}

// Whether a left press at `point` (in the window) is one of the title bar's
// over the page: in its height, on the web view, and so not on a window
// button, which lies above the content.
- (BOOL)isTitleBarPressAt:(NSPoint)point {
    const NSWindowStyleMask mask = [self styleMask];
    if ((mask & NSWindowStyleMaskFullSizeContentView) == 0 || (mask & NSWindowStyleMaskTitled) == 0 ||
        (mask & NSWindowStyleMaskFullScreen) != 0) {
        return NO;
    }
    NSView* content = [self contentView];
    const NSPoint inside = [content convertPoint:point fromView:nil];
    if (inside.y < NSMaxY([content bounds]) - orvane::shell::cocoa::TITLE_BAR_HEIGHT) return NO;
    WKWebView* page = orvane::shell::cocoa::web_view_in(self);
    NSView* frame = [content superview] != nil ? [content superview] : content;
    NSView* hit = [frame hitTest:[frame convertPoint:point fromView:nil]];
    return page != nil && hit != nil && [hit isDescendantOf:page];
}

// Holds a title-bar press until it is known: a move of a few points drags
// the window with the press; a release first gives the page the press, the
// smaller moves and the release.
- (void)followTitleBarPress:(NSEvent*)press {
    const NSPoint start = [press locationInWindow];
    NSMutableArray* held = [NSMutableArray array];
    for (;;) {
        NSEvent* next = [self nextEventMatchingMask:NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp
                                          untilDate:[NSDate distantFuture]
                                             inMode:NSEventTrackingRunLoopMode
                                            dequeue:YES];
        if (next == nil || [next type] == NSEventTypeLeftMouseUp) {
            [super sendEvent:press];
            for (NSEvent* moved in held) [super sendEvent:moved];
            if (next != nil) [super sendEvent:next];
            return;
        }
        const NSPoint at = [next locationInWindow];
        if (std::hypot(at.x - start.x, at.y - start.y) >= orvane::shell::cocoa::TITLE_BAR_DRAG_DISTANCE) {
            [self performWindowDragWithEvent:press];
            return;
        }
        [held addObject:next];
    }
}

- (void)sendEvent:(NSEvent*)event {
    switch ([event type]) {
        case NSEventTypeLeftMouseDown:
            [self gestures].input();
            if ([self isTitleBarPressAt:[event locationInWindow]]) {
                [self followTitleBarPress:event];
                return;
            }
            break;
        case NSEventTypeRightMouseDown:
        case NSEventTypeOtherMouseDown:
        case NSEventTypeKeyDown:
            [self gestures].input();
            break;
        default:
            break;
    }
    [super sendEvent:event];
}

@end

namespace orvane::shell::cocoa {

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
    return [[[NSString alloc] initWithBytes:shown.data() length:shown.size()
                                   encoding:NSUTF8StringEncoding] autorelease];
}

}  // namespace

NSURL* address_url(const std::string& address) {
    NSString* text = [NSString stringWithUTF8String:address.c_str()];
    return text != nil ? [NSURL URLWithString:text] : nil;
}

WKWebView* new_web_view(id<WKURLSchemeHandler> origin, OrvanePageDelegate* page) {
    WKWebViewConfiguration* configuration = [[[WKWebViewConfiguration alloc] init] autorelease];
    [configuration setURLSchemeHandler:origin forURLScheme:ORIGIN_SCHEME];
    // WebKit's own pop-up rule: only a window.open() inside a user gesture
    // reaches the UI delegate (on macOS it lets every one through by
    // default).
    [[configuration preferences] setJavaScriptCanOpenWindowsAutomatically:NO];
    WKWebView* view = [[WKWebView alloc] initWithFrame:NSMakeRect(0, 0, 800, 600) configuration:configuration];
    [view setUIDelegate:page];
    [view setNavigationDelegate:page];
    return view;
}

NSWindow* new_window(const WindowOptions& options, WKWebView* view, id<NSWindowDelegate> delegate) {
    const NSRect content_rect = {NSZeroPoint, size_of(options.inner_size)};
    NSWindow* window = [[OrvaneWindow alloc] initWithContentRect:content_rect
                                                       styleMask:style_mask(options)
                                                         backing:NSBackingStoreBuffered
                                                           defer:NO];
    [window setReleasedWhenClosed:NO];
    [window setTitle:title_text(options.title)];
    if (options.min_inner_size) [window setContentMinSize:size_of(*options.min_inner_size)];
    const bool overlay = options.title_bar_style == TitleBarStyle::Overlay;
    [window setTitlebarAppearsTransparent:overlay];
    [window setTitleVisibility:options.hidden_title ? NSWindowTitleHidden : NSWindowTitleVisible];
    // A plain content view holds the web view, sized to fill it.
    NSView* content = [[[NSView alloc] initWithFrame:content_rect] autorelease];
    [window setContentView:content];
    const NSRect bounds = [content bounds];
    [view setFrame:bounds];
    [view setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [content addSubview:view];
    [window setDelegate:delegate];
    if (options.centered) [window center];
    if (options.visible) [window makeKeyAndOrderFront:nil];
    [window makeFirstResponder:view];
    return window;
}

}  // namespace orvane::shell::cocoa
