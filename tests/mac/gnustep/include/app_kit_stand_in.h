// What the GNUstep stand-ins of apple_compat.h recorded, for the tests. On
// GNUstep those interfaces are stored and reported back, or counted, with no
// effect on how GNUstep draws or moves windows.
#pragma once

#import <AppKit/AppKit.h>

@interface NSApplication (StandIn)
// How often -activate was called.
- (NSUInteger)standInActivations;
@end

@interface NSWindow (StandIn)
// How often toggleFullScreen: reached the window.
- (NSUInteger)fullScreenToggleCount;
// The events performWindowDragWithEvent: was given, in order.
- (NSArray*)standInWindowDrags;
// Whether +setAllowsAutomaticWindowTabbing: was last called while the
// application had a main menu already.
+ (BOOL)standInTabbingSetWithMenuInPlace;
@end
