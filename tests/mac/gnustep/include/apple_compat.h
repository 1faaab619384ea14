// The AppKit and Foundation interfaces the Cocoa backend uses that GNUstep
// lacks, so the backend compiles and runs unchanged on GNUstep for the check.
// Included ahead of every Objective-C++ file of the GNUstep build, never in a
// build for Apple. Everything declared here is something only a Mac can
// confirm: the names, types, values, nullability and first macOS versions
// come from Apple's documentation, and tests/mac/gnustep/
// apple_declarations.txt lists them for the test that compares the two.
//
// GNUstep has NSEventType and NSEventModifierFlags as NSUInteger, as Apple
// does, but only under the names from before 10.12; it has NSBitmapFormat
// (an enumeration of its own) with the older constant names too. The names
// below are added to those types, with Apple's values, and checked against
// GNUstep's older names, whose values events and images carry on GNUstep.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include "apple_availability.h"

NS_ASSUME_NONNULL_BEGIN

// NSEvent.EventType, as far as the backend and its tests use it.
enum : NSEventType {
    NSEventTypeLeftMouseDown = 1,
    NSEventTypeLeftMouseUp = 2,
    NSEventTypeKeyDown = 10,
    NSEventTypeApplicationDefined = 15,
};
static_assert(NSEventType{NSEventTypeLeftMouseDown} == NSEventType{NSLeftMouseDown} &&
              NSEventType{NSEventTypeLeftMouseUp} == NSEventType{NSLeftMouseUp} &&
              NSEventType{NSEventTypeKeyDown} == NSEventType{NSKeyDown} &&
              NSEventType{NSEventTypeApplicationDefined} == NSEventType{NSApplicationDefined});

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
- (void)activate ORVANE_MACOS(14.0);
@end

@interface NSWindow (AppleCompat)
@property BOOL titlebarAppearsTransparent ORVANE_MACOS(10.10);
@property NSWindowTitleVisibility titleVisibility ORVANE_MACOS(10.10);
- (void)toggleFullScreen:(nullable id)sender ORVANE_MACOS(10.7);
- (void)performWindowDragWithEvent:(NSEvent*)event ORVANE_MACOS(10.11);
@property (class) BOOL allowsAutomaticWindowTabbing ORVANE_MACOS(10.12);
@end

// Present in GNUstep's library but not declared in its header.
@interface NSHTTPURLResponse (AppleCompat)
- (nullable instancetype)initWithURL:(NSURL*)url
                          statusCode:(NSInteger)statusCode
                         HTTPVersion:(nullable NSString*)HTTPVersion
                        headerFields:(nullable NSDictionary<NSString*, NSString*>*)headerFields ORVANE_MACOS(10.7);
@end

@interface NSURL (AppleCompat)
@property (readonly) BOOL hasDirectoryPath ORVANE_MACOS(10.11);
@end

NS_ASSUME_NONNULL_END
