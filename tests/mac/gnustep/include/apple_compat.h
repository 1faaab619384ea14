// The AppKit and Foundation interfaces the Cocoa backend uses that GNUstep
// lacks, so the backend compiles and runs unchanged on GNUstep for the check.
// Included ahead of every Objective-C++ file of the GNUstep build, never in a
// build for Apple. Everything declared here is something only a Mac can
// confirm: the names, values and behaviour come from Apple's documentation.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

// Event types and modifier flags under the names Apple uses since 10.12.
enum : NSUInteger {
    NSEventModifierFlagShift = NSShiftKeyMask,
    NSEventModifierFlagControl = NSControlKeyMask,
    NSEventModifierFlagOption = NSAlternateKeyMask,
    NSEventModifierFlagCommand = NSCommandKeyMask,
};
enum : NSUInteger {
    NSEventTypeKeyDown = NSKeyDown,
    NSEventTypeApplicationDefined = NSApplicationDefined,
};

// Bitmap format names of 10.12.
static const NSBitmapFormat NSBitmapFormatAlphaNonpremultiplied = NSAlphaNonpremultipliedBitmapFormat;

// Title visibility (10.10).
typedef NS_ENUM(NSInteger, NSWindowTitleVisibility) {
    NSWindowTitleVisible = 0,
    NSWindowTitleHidden = 1,
};

// The application's activation policy and Help menu: stored and reported
// back, with no effect on GNUstep.
@interface NSApplication (AppleCompat)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)policy;
- (NSApplicationActivationPolicy)activationPolicy;
- (void)setHelpMenu:(NSMenu*)menu;
- (NSMenu*)helpMenu;
@end

// The title bar's look: stored per window and reported back, with no effect
// on how GNUstep draws the window. toggleFullScreen: only counts its calls
// (fullScreenToggleCount, GNUstep only), so a test can see it was reached.
@interface NSWindow (AppleCompat)
- (BOOL)titlebarAppearsTransparent;
- (void)setTitlebarAppearsTransparent:(BOOL)transparent;
- (NSWindowTitleVisibility)titleVisibility;
- (void)setTitleVisibility:(NSWindowTitleVisibility)visibility;
- (void)toggleFullScreen:(id)sender;
- (NSUInteger)fullScreenToggleCount;
@end

// Present in GNUstep's library but not declared in its header.
@interface NSHTTPURLResponse (AppleCompat)
- (instancetype)initWithURL:(NSURL*)url
                 statusCode:(NSInteger)statusCode
                HTTPVersion:(NSString*)version
               headerFields:(NSDictionary*)headerFields;
@end
