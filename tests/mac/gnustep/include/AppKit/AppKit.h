// AppKit as the Cocoa backend sees it in the GNUstep check: GNUstep's AppKit,
// and our declarations of the AppKit interfaces of the macOS 12 SDK that
// GNUstep lacks. Found by the same name as Apple's umbrella header, ahead of
// GNUstep's; like Apple's it brings Foundation in. Never part of a build for
// Apple. Everything declared here is something only a Mac can confirm: the
// names, types, values, nullability and first macOS versions come from
// Apple's documentation, and apple_declarations.txt lists them for the test
// that compares the two.
//
// GNUstep has NSEventType and NSEventModifierFlags as NSUInteger, as Apple
// does, but only under the names from before 10.12; it has NSBitmapFormat
// (an enumeration of its own) with the older constant names too. The names
// below are added to those types, with Apple's values, and checked against
// GNUstep's older names, whose values events and images carry on GNUstep.
#pragma once

#import <Foundation/Foundation.h>

// GNUstep's own header, the next of that name on the include path.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-include-next"
#include_next <AppKit/AppKit.h>
#pragma clang diagnostic pop

#include "apple_availability.h"

NS_ASSUME_NONNULL_BEGIN

// NSEvent.EventType, as far as the backend and its tests use it.
enum : NSEventType {
    NSEventTypeLeftMouseDown = 1,
    NSEventTypeLeftMouseUp = 2,
    NSEventTypeRightMouseDown = 3,
    NSEventTypeMouseMoved = 5,
    NSEventTypeLeftMouseDragged = 6,
    NSEventTypeKeyDown = 10,
    NSEventTypeApplicationDefined = 15,
    NSEventTypeScrollWheel = 22,
    NSEventTypeOtherMouseDown = 25,
};
static_assert(NSEventType{NSEventTypeLeftMouseDown} == NSEventType{NSLeftMouseDown} &&
              NSEventType{NSEventTypeLeftMouseUp} == NSEventType{NSLeftMouseUp} &&
              NSEventType{NSEventTypeRightMouseDown} == NSEventType{NSRightMouseDown} &&
              NSEventType{NSEventTypeMouseMoved} == NSEventType{NSMouseMoved} &&
              NSEventType{NSEventTypeLeftMouseDragged} == NSEventType{NSLeftMouseDragged} &&
              NSEventType{NSEventTypeKeyDown} == NSEventType{NSKeyDown} &&
              NSEventType{NSEventTypeApplicationDefined} == NSEventType{NSApplicationDefined} &&
              NSEventType{NSEventTypeScrollWheel} == NSEventType{NSScrollWheel} &&
              NSEventType{NSEventTypeOtherMouseDown} == NSEventType{NSOtherMouseDown});

// NSEvent.EventTypeMask, as far as the backend uses it.
enum : NSEventMask {
    NSEventMaskLeftMouseUp = 1ULL << 2,
    NSEventMaskLeftMouseDragged = 1ULL << 6,
};
static_assert(NSEventMask{NSEventMaskLeftMouseUp} == NSEventMask{NSLeftMouseUpMask} &&
              NSEventMask{NSEventMaskLeftMouseDragged} == NSEventMask{NSLeftMouseDraggedMask});

// NSEvent.ModifierFlags.
enum : NSEventModifierFlags {
    NSEventModifierFlagCapsLock = 1UL << 16,
    NSEventModifierFlagShift = 1UL << 17,
    NSEventModifierFlagControl = 1UL << 18,
    NSEventModifierFlagOption = 1UL << 19,
    NSEventModifierFlagCommand = 1UL << 20,
    NSEventModifierFlagNumericPad = 1UL << 21,
    NSEventModifierFlagHelp = 1UL << 22,
    NSEventModifierFlagFunction = 1UL << 23,
    NSEventModifierFlagDeviceIndependentFlagsMask = 0xffff0000UL,
};
static_assert(NSEventModifierFlags{NSEventModifierFlagShift} == NSEventModifierFlags{NSShiftKeyMask} &&
              NSEventModifierFlags{NSEventModifierFlagControl} == NSEventModifierFlags{NSControlKeyMask} &&
              NSEventModifierFlags{NSEventModifierFlagOption} == NSEventModifierFlags{NSAlternateKeyMask} &&
              NSEventModifierFlags{NSEventModifierFlagCommand} == NSEventModifierFlags{NSCommandKeyMask});

// NSBitmapImageRep.Format.
static constexpr NSBitmapFormat NSBitmapFormatAlphaNonpremultiplied = static_cast<NSBitmapFormat>(1 << 1);
static_assert(NSBitmapFormatAlphaNonpremultiplied == NSAlphaNonpremultipliedBitmapFormat);

// NSWindow.TitleVisibility.
typedef NS_ENUM(NSInteger, NSWindowTitleVisibility) {
    NSWindowTitleVisible = 0,
    NSWindowTitleHidden = 1,
} ORVANE_MACOS(10.10);

@interface NSApplication (AppleCompat)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy ORVANE_MACOS(10.6);
- (NSApplicationActivationPolicy)activationPolicy ORVANE_MACOS(10.6);
// A property (nullable, strong) in Apple's interface; its accessors here, as
// an attribute after a property's name would sit on its type.
- (nullable NSMenu*)helpMenu ORVANE_MACOS(10.6);
- (void)setHelpMenu:(nullable NSMenu*)helpMenu ORVANE_MACOS(10.6);
@end

@interface NSWindow (AppleCompat)
@property BOOL titlebarAppearsTransparent ORVANE_MACOS(10.10);
@property NSWindowTitleVisibility titleVisibility ORVANE_MACOS(10.10);
- (void)toggleFullScreen:(nullable id)sender ORVANE_MACOS(10.7);
- (void)performWindowDragWithEvent:(NSEvent*)event ORVANE_MACOS(10.11);
@property(class) BOOL allowsAutomaticWindowTabbing ORVANE_MACOS(10.12);
@end

// The sheets on a window, and their end (the stand-in's are the NSAlert and
// NSOpenPanel sheets begun with a completion handler).
@interface NSWindow (AppleCompatSheets)
- (NSArray<__kindof NSWindow*>*)sheets ORVANE_MACOS(10.9);
- (void)endSheet:(NSWindow*)sheetWindow returnCode:(NSModalResponse)returnCode ORVANE_MACOS(10.9);
@end

// Posted by a window as it goes into and after it has come out of full
// screen (the stand-in's toggleFullScreen: posts all four, and sets or
// clears NSWindowStyleMaskFullScreen in the style mask, as AppKit does).
ORVANE_MACOS(10.7) extern NSNotificationName const NSWindowWillEnterFullScreenNotification;
ORVANE_MACOS(10.7) extern NSNotificationName const NSWindowDidEnterFullScreenNotification;
ORVANE_MACOS(10.7) extern NSNotificationName const NSWindowWillExitFullScreenNotification;
ORVANE_MACOS(10.7) extern NSNotificationName const NSWindowDidExitFullScreenNotification;

@interface NSAlert (AppleCompat)
- (void)beginSheetModalForWindow:(NSWindow*)sheetWindow
               completionHandler:(void (^_Nullable)(NSModalResponse returnCode))handler ORVANE_MACOS(10.9);
// A property (nullable, strong) in Apple's interface; its accessors here.
- (nullable NSView*)accessoryView ORVANE_MACOS(10.5);
- (void)setAccessoryView:(nullable NSView*)accessoryView ORVANE_MACOS(10.5);
@end

NS_ASSUME_NONNULL_END
