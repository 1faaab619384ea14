// What the GNUstep stand-ins of our AppKit and Foundation headers recorded,
// for the tests, and the answers the tests give them. On GNUstep those
// interfaces are stored and reported back, or counted, with no effect on
// how GNUstep draws or moves windows; sheets are not shown but wait for the
// test's answer.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

@interface NSApplication (StandIn)
// How often -activate (macOS 14) was called.
- (NSUInteger)standInActivations;
// How often -activateIgnoringOtherApps:YES (before macOS 14) was called.
- (NSUInteger)standInForcedActivations;
// Whether the stand-ins answer as macOS 14 and later do (the default) or
// as macOS 12 and 13: +[NSURL URLWithString:] percent-encodes characters a
// URL may not hold on macOS 14, for an app built with its SDK.
+ (void)standInRunAsMacOS14:(BOOL)newer;
@end

@interface NSWindow (StandIn)
// How often toggleFullScreen: reached the window.
- (NSUInteger)fullScreenToggleCount;
// The events performWindowDragWithEvent: was given, in order. Each drag
// takes the moves and the release queued after its press, as the window
// server's drag does.
- (NSArray*)standInWindowDrags;
// Whether +setAllowsAutomaticWindowTabbing: was last called while the
// application had a main menu already.
+ (BOOL)standInTabbingSetWithMenuInPlace;
@end

@interface NSWorkspace (StandIn)
// The URLs openURL: was given, in order, as text: none is opened.
+ (NSArray*)standInOpenedURLs;
@end

@interface NSURL (StandIn)
// What setResourceValue:forKey:error: set on the file URL of `path` (key to
// value), or nil when nothing was.
+ (nullable NSDictionary*)standInResourceValuesAtPath:(NSString*)path;
@end

@interface NSFileManager (StandIn)
// The folder URLsForDirectory:NSDownloadsDirectory answers from now on:
// none for "", the user's own for nil.
+ (void)standInSetDownloadsFolder:(nullable NSString*)path;
@end

@interface NSAlert (StandIn)
// The alerts begun as sheets and not answered yet, oldest first.
+ (NSArray*)standInSheets;
// The window the alert was begun on as a sheet.
- (nullable NSWindow*)standInSheetWindow;
// Ends the sheet as a click on a button would: its completion handler gets
// `response` (NSAlertFirstButtonReturn for the first button, and so on).
- (void)standInAnswer:(NSModalResponse)response;
// The response the sheet ended with (a button's, or the code given to
// -[NSWindow endSheet:returnCode:]), or nil while it has not ended.
- (nullable NSNumber*)standInEnd;
@end

@interface NSOpenPanel (StandIn)
// The open panels begun as sheets and not answered yet, oldest first.
+ (NSArray*)standInSheets;
- (nullable NSWindow*)standInSheetWindow;
// Ends the sheet with OK and `urls` as the panel's URLs.
- (void)standInChoose:(NSArray*)urls;
// Ends the sheet with Cancel.
- (void)standInCancel;
- (nullable NSNumber*)standInEnd;
@end

NS_ASSUME_NONNULL_END
