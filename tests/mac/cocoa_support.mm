#include "cocoa_support.hpp"

#include <chrono>

namespace orvane::test_support {

NSWindow* find_window(const char* title) {
    for (NSWindow* window in [NSApp windows]) {
        if ([window isVisible] && [[window title] isEqualToString:[NSString stringWithUTF8String:title]]) {
            return window;
        }
    }
    return nil;
}

bool make_key(NSWindow* window) {
    [window makeKeyAndOrderFront:nil];
    return spin_until([&] { return [NSApp keyWindow] == window; }, 10);
}

WKWebView* web_view_of(NSWindow* window) {
    for (NSView* view in [[window contentView] subviews]) {
        if ([view isKindOfClass:[WKWebView class]]) return static_cast<WKWebView*>(view);
    }
    return nil;
}

NSEvent* mouse_event(NSWindow* window, NSEventType type, NSPoint point, NSInteger clicks) {
    return [NSEvent mouseEventWithType:type
                              location:[[window contentView] convertPoint:point toView:nil]
                         modifierFlags:0
                             timestamp:0
                          windowNumber:[window windowNumber]
                               context:nil
                           eventNumber:0
                            clickCount:clicks
                              pressure:1];
}

void click_in_page(NSWindow* window) {
    const NSRect bounds = [[window contentView] bounds];
    const NSPoint middle = NSMakePoint(NSMidX(bounds), NSMidY(bounds));
    for (NSEventType type : {NSEventType{NSEventTypeLeftMouseDown}, NSEventType{NSEventTypeLeftMouseUp}}) {
        [window sendEvent:mouse_event(window, type, middle)];
    }
}

std::vector<std::string> strings(NSArray* array) {
    std::vector<std::string> made;
    for (NSString* string in array) made.emplace_back([string UTF8String]);
    return made;
}

NSEvent* key_event(NSString* key, NSEventModifierFlags modifiers, NSWindow* window) {
    return [NSEvent keyEventWithType:NSEventTypeKeyDown
                            location:NSZeroPoint
                       modifierFlags:modifiers
                           timestamp:0
                        windowNumber:window != nil ? [window windowNumber] : 0
                             context:nil
                          characters:key
         charactersIgnoringModifiers:key
                           isARepeat:NO
                             keyCode:0];
}

bool spin_until(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        @autoreleasepool {
            [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode
                                     beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.02]];
        }
    }
    return true;
}

}  // namespace orvane::test_support
