#include "cocoa_support.hpp"

#include <chrono>
#include <utility>

// A string of the code units it is given, whatever they are.
@interface CodeUnitString : NSString {
    std::vector<unichar> units_;
}
- (instancetype)initWithUnits:(std::vector<unichar>)units;
@end

@implementation CodeUnitString
- (instancetype)initWithUnits:(std::vector<unichar>)units {
    if ((self = [super init])) units_ = std::move(units);
    return self;
}
- (NSUInteger)length {
    return units_.size();
}
- (unichar)characterAtIndex:(NSUInteger)index {
    return units_.at(index);
}
// Immutable: a copy is the string itself, as a copy made anew from its
// characters would lose an unpaired surrogate on GNUstep.
- (id)copyWithZone:(NSZone*)zone {
    (void)zone;
    return [self retain];
}
@end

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

std::vector<NSWindow*> open_windows(const char* label) {
    std::vector<NSWindow*> found;
    NSString* title = [NSString stringWithUTF8String:label];
    for (NSWindow* window in [NSApp windows]) {
        if ([window delegate] != nil && web_view_of(window) != nil && [[window title] isEqualToString:title]) {
            found.push_back(window);
        }
    }
    return found;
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

NSString* code_unit_string(std::vector<unichar> units) {
    return [[[CodeUnitString alloc] initWithUnits:std::move(units)] autorelease];
}

}  // namespace orvane::test_support
