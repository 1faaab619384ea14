// GNUstep stand-ins for the Apple interfaces our Foundation, AppKit and Core
// Services headers declare (include/Foundation, include/AppKit,
// include/CoreServices), for those the
// backend declares itself for SDKs before macOS 14 (activate,
// URLWithString:encodingInvalidCharacters:), and for the sheets the backend
// shows; and what they record for the tests (app_kit_stand_in.h).
#import <AppKit/AppKit.h>
#import <CoreServices/CoreServices.h>
#import <Foundation/Foundation.h>
#import <objc/runtime.h>

#import "app_kit_stand_in.h"

#include <Block.h>

#include <map>
#include <mutex>

namespace {

struct WindowLook {
    BOOL transparent = NO;
    NSWindowTitleVisibility visibility = NSWindowTitleVisible;
    NSUInteger full_screen_toggles = 0;
    NSMutableArray* drags = nil;  // NSEvent, retained
    BOOL full_screen = NO;
};

std::mutex looks_mutex;
// By window address. Every window the backend makes sets the title bar's
// look, so a stale entry of a freed window at the same address has those
// overwritten; its counts are not, which the tests, making few windows
// each, never meet.
std::map<const void*, WindowLook> looks;

NSApplicationActivationPolicy activation_policy = NSApplicationActivationPolicyProhibited;
NSMenu* help_menu = nil;
NSUInteger activations = 0;
NSUInteger forced_activations = 0;
BOOL macos_14 = YES;
NSString* downloads_folder = nil;
BOOL automatic_tabbing = YES;
BOOL tabbing_set_with_menu = NO;

}  // namespace

@implementation NSApplication (AppleCompat)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)policy {
    activation_policy = policy;
    return YES;
}
- (NSApplicationActivationPolicy)activationPolicy {
    return activation_policy;
}
- (void)setHelpMenu:(NSMenu*)menu {
    [menu retain];
    [help_menu release];
    help_menu = menu;
}
- (NSMenu*)helpMenu {
    return help_menu;
}
// macOS 14's, declared by the backend itself for older SDKs.
- (void)activate {
    ++activations;
}
@end

// Counted rather than done: GNUstep's would change which window is key.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wobjc-protocol-method-implementation"
@implementation NSApplication (StandInOverride)
- (void)activateIgnoringOtherApps:(BOOL)flag {
    if (flag) ++forced_activations;
}
@end
#pragma clang diagnostic pop

@implementation NSApplication (StandIn)
- (NSUInteger)standInActivations {
    return activations;
}
- (NSUInteger)standInForcedActivations {
    return forced_activations;
}
+ (void)standInRunAsMacOS14:(BOOL)newer {
    macos_14 = newer;
}
@end

@implementation NSWindow (AppleCompat)
- (BOOL)titlebarAppearsTransparent {
    const std::lock_guard lock(looks_mutex);
    return looks[self].transparent;
}
- (void)setTitlebarAppearsTransparent:(BOOL)transparent {
    const std::lock_guard lock(looks_mutex);
    looks[self].transparent = transparent;
}
- (NSWindowTitleVisibility)titleVisibility {
    const std::lock_guard lock(looks_mutex);
    return looks[self].visibility;
}
- (void)setTitleVisibility:(NSWindowTitleVisibility)visibility {
    const std::lock_guard lock(looks_mutex);
    looks[self].visibility = visibility;
}
// Counts the toggle and posts the notifications AppKit posts around it,
// without changing what GNUstep shows.
- (void)toggleFullScreen:(id)sender {
    (void)sender;
    BOOL entering = NO;
    {
        const std::lock_guard lock(looks_mutex);
        WindowLook& look = looks[self];
        ++look.full_screen_toggles;
        entering = !look.full_screen;
        look.full_screen = entering;
    }
    // As AppKit does, the style mask says so while in full screen (GNUstep
    // has no setter: its own field).
    if (entering) {
        _styleMask |= NSWindowStyleMaskFullScreen;
    } else {
        _styleMask &= ~NSUInteger{NSWindowStyleMaskFullScreen};
    }
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center
        postNotificationName:entering ? NSWindowWillEnterFullScreenNotification : NSWindowWillExitFullScreenNotification
                      object:self];
    [center
        postNotificationName:entering ? NSWindowDidEnterFullScreenNotification : NSWindowDidExitFullScreenNotification
                      object:self];
}
- (void)performWindowDragWithEvent:(NSEvent*)event {
    {
        const std::lock_guard lock(looks_mutex);
        WindowLook& look = looks[self];
        if (look.drags == nil) look.drags = [[NSMutableArray alloc] init];
        [look.drags addObject:event];
    }
    // The drag is the window server's until the button comes up: the moves
    // and the release waiting in the queue are its own, and reach no view.
    for (;;) {
        NSEvent* next = [NSApp nextEventMatchingMask:NSLeftMouseDraggedMask | NSLeftMouseUpMask
                                           untilDate:[NSDate distantPast]
                                              inMode:NSEventTrackingRunLoopMode
                                             dequeue:YES];
        if (next == nil || [next type] == NSLeftMouseUp) return;
    }
}
+ (BOOL)allowsAutomaticWindowTabbing {
    return automatic_tabbing;
}
+ (void)setAllowsAutomaticWindowTabbing:(BOOL)allows {
    automatic_tabbing = allows;
    tabbing_set_with_menu = [NSApp mainMenu] != nil;
}
@end

@implementation NSWindow (StandIn)
- (NSUInteger)fullScreenToggleCount {
    const std::lock_guard lock(looks_mutex);
    return looks[self].full_screen_toggles;
}
- (NSArray*)standInWindowDrags {
    const std::lock_guard lock(looks_mutex);
    NSMutableArray* drags = looks[self].drags;
    return drags != nil ? [[drags copy] autorelease] : [NSArray array];
}
+ (BOOL)standInTabbingSetWithMenuInPlace {
    return tabbing_set_with_menu;
}
@end

NSNotificationName const NSWindowWillEnterFullScreenNotification = @"NSWindowWillEnterFullScreenNotification";
NSNotificationName const NSWindowDidEnterFullScreenNotification = @"NSWindowDidEnterFullScreenNotification";
NSNotificationName const NSWindowWillExitFullScreenNotification = @"NSWindowWillExitFullScreenNotification";
NSNotificationName const NSWindowDidExitFullScreenNotification = @"NSWindowDidExitFullScreenNotification";

namespace {
// The resource values set on file URLs, by path: NSMutableDictionary of key
// to value.
NSMutableDictionary* resource_values = nil;
}  // namespace

@implementation NSURL (AppleCompat)
// Recorded, not written: GNUstep has no way to set resource values.
- (BOOL)setResourceValue:(id)value forKey:(NSURLResourceKey)key error:(NSError**)error {
    if (![self isFileURL]) {
        if (error != nullptr) *error = [NSError errorWithDomain:NSCocoaErrorDomain code:262 userInfo:nil];
        return NO;
    }
    if (resource_values == nil) resource_values = [[NSMutableDictionary alloc] init];
    NSString* path = [[self path] stringByStandardizingPath];
    NSMutableDictionary* values = [resource_values objectForKey:path];
    if (values == nil) {
        values = [NSMutableDictionary dictionary];
        [resource_values setObject:values forKey:path];
    }
    if (value != nil) {
        [values setObject:value forKey:key];
    } else {
        [values removeObjectForKey:key];
    }
    return YES;
}

// Whether the path, as written, ends with a slash (which GNUstep's path drops,
// as Apple's does); a URL with no path has none.
- (BOOL)hasDirectoryPath {
    NSString* text = [self absoluteString];
    const NSRange rest = [text rangeOfCharacterFromSet:[NSCharacterSet characterSetWithCharactersInString:@"?#"]];
    if (rest.location != NSNotFound) text = [text substringToIndex:rest.location];
    return [[self path] length] > 0 && [text hasSuffix:@"/"];
}
@end

// URLWithString: as the system answers an app built with the macOS 14 SDK or
// later: on macOS 14 and later it percent-encodes characters a URL may not
// hold instead of answering nil, as GNUstep's (and earlier systems') does.
@implementation NSURL (StandInMacOS14)
+ (instancetype)URLWithString:(NSString*)string encodingInvalidCharacters:(BOOL)encoding {
    if (!encoding) return [self standInStrictURLWithString:string];
    // Every character outside the URL's own set, '%' kept as it is.
    NSMutableCharacterSet* allowed = [NSMutableCharacterSet characterSetWithCharactersInString:@"%#"];
    [allowed formUnionWithCharacterSet:[NSCharacterSet URLFragmentAllowedCharacterSet]];
    [allowed formUnionWithCharacterSet:[NSCharacterSet URLHostAllowedCharacterSet]];
    [allowed formUnionWithCharacterSet:[NSCharacterSet URLPathAllowedCharacterSet]];
    [allowed formUnionWithCharacterSet:[NSCharacterSet URLQueryAllowedCharacterSet]];
    NSString* encoded = [string stringByAddingPercentEncodingWithAllowedCharacters:allowed];
    return encoded != nil ? [self standInStrictURLWithString:encoded] : nil;
}
// Swapped with GNUstep's URLWithString: as the library loads, so this is the
// one callers reach and standInStrictURLWithString: is GNUstep's.
+ (instancetype)standInStrictURLWithString:(NSString*)string {
    if (macos_14) return [self URLWithString:string encodingInvalidCharacters:YES];
    return [self standInStrictURLWithString:string];
}
+ (void)load {
    method_exchangeImplementations(class_getClassMethod(self, @selector(URLWithString:)),
                                   class_getClassMethod(self, @selector(standInStrictURLWithString:)));
}
@end

@implementation NSURL (StandIn)
+ (NSDictionary*)standInResourceValuesAtPath:(NSString*)path {
    return [[[resource_values objectForKey:[path stringByStandardizingPath]] copy] autorelease];
}
@end

// Launch Services' quarantine keys: strings of our own, compared by identity
// or value alike.
const CFStringRef kLSQuarantineTypeKey = reinterpret_cast<CFStringRef>(@"LSQuarantineType");
const CFStringRef kLSQuarantineDataURLKey = reinterpret_cast<CFStringRef>(@"LSQuarantineDataURL");
const CFStringRef kLSQuarantineOriginURLKey = reinterpret_cast<CFStringRef>(@"LSQuarantineOriginURL");
const CFStringRef kLSQuarantineTypeWebDownload = reinterpret_cast<CFStringRef>(@"LSQuarantineTypeWebDownload");

@implementation NSFileManager (AppleCompat)
- (NSArray*)URLsForDirectory:(NSSearchPathDirectory)directory inDomains:(NSSearchPathDomainMask)domains {
    if (directory == NSDownloadsDirectory && downloads_folder != nil) {
        if ([downloads_folder length] == 0) return [NSArray array];
        return [NSArray arrayWithObject:[NSURL fileURLWithPath:downloads_folder isDirectory:YES]];
    }
    NSMutableArray* found = [NSMutableArray array];
    for (NSString* path in NSSearchPathForDirectoriesInDomains(directory, domains, YES)) {
        [found addObject:[NSURL fileURLWithPath:path isDirectory:YES]];
    }
    return found;
}
@end

@implementation NSFileManager (StandIn)
+ (void)standInSetDownloadsFolder:(NSString*)path {
    [path retain];
    [downloads_folder release];
    downloads_folder = path;
}
@end

namespace {

// A sheet begun and not yet answered, with the window it is attached to and
// the handler its end calls.
struct Sheet {
    NSWindow* window = nil;                  // retained
    void (^handler)(NSModalResponse) = nil;  // copied
};

std::map<const void*, Sheet> sheets;                // by NSAlert or NSOpenPanel
std::map<const void*, NSModalResponse> sheet_ends;  // by NSAlert or NSOpenPanel: how it ended
NSMutableArray* begun_sheets = nil;                 // the alerts and panels, in order
std::map<const void*, NSView*> accessories;         // by NSAlert, retained
std::map<const void*, NSArray*> chosen;             // by NSOpenPanel: its URLs, retained
std::map<const void*, NSString*> panel_messages;    // by NSOpenPanel, retained
std::map<const void*, NSWindow*> alert_windows;     // by NSAlert: its window, retained, until its sheet ends

void begin_sheet(id sheet, NSWindow* window, void (^handler)(NSModalResponse)) {
    if (begun_sheets == nil) begun_sheets = [[NSMutableArray alloc] init];
    [begun_sheets addObject:sheet];
    Sheet begun{[window retain], nil};
    if (handler != nil) begun.handler = Block_copy(handler);
    sheets[sheet] = begun;
}

// Ends the sheet once: drops it, then calls its handler.
void end_sheet(id sheet, NSModalResponse response) {
    auto found = sheets.find(sheet);
    if (found == sheets.end()) return;
    const Sheet ended = found->second;
    sheets.erase(found);
    sheet_ends[sheet] = response;
    [[sheet retain] autorelease];
    [begun_sheets removeObjectIdenticalTo:sheet];
    if (const auto window = alert_windows.find(sheet); window != alert_windows.end()) {
        [window->second autorelease];
        alert_windows.erase(window);
    }
    if (ended.handler != nil) {
        ended.handler(response);
        Block_release(ended.handler);
    }
    [ended.window release];
}

// The window that is the sheet: an alert's own, or the panel itself.
NSWindow* window_of_sheet(id sheet) { return [sheet isKindOfClass:[NSWindow class]] ? sheet : [sheet window]; }

NSNumber* end_of(id sheet) {
    const auto found = sheet_ends.find(sheet);
    return found != sheet_ends.end() ? [NSNumber numberWithInteger:found->second] : nil;
}

NSArray* open_sheets(Class kind) {
    NSMutableArray* found = [NSMutableArray array];
    for (id sheet in begun_sheets) {
        if ([sheet isKindOfClass:kind]) [found addObject:sheet];
    }
    return found;
}

}  // namespace

@implementation NSWindow (AppleCompatSheets)
- (NSArray*)sheets {
    NSMutableArray* found = [NSMutableArray array];
    for (id sheet in begun_sheets) {
        if (sheets[sheet].window == self) [found addObject:window_of_sheet(sheet)];
    }
    return found;
}
- (void)endSheet:(NSWindow*)sheet_window returnCode:(NSModalResponse)code {
    for (id sheet in [[begun_sheets copy] autorelease]) {
        if (sheets[sheet].window == self && window_of_sheet(sheet) == sheet_window) end_sheet(sheet, code);
    }
}
@end

@implementation NSAlert (AppleCompat)
- (void)beginSheetModalForWindow:(NSWindow*)window completionHandler:(void (^)(NSModalResponse))handler {
    begin_sheet(self, window, handler);
}
- (NSView*)accessoryView {
    const auto found = accessories.find(self);
    return found != accessories.end() ? found->second : nil;
}
- (void)setAccessoryView:(NSView*)view {
    [view retain];
    [accessories[self] release];
    accessories[self] = view;
}
@end

@implementation NSAlert (StandIn)
+ (NSArray*)standInSheets {
    return open_sheets(self);
}
- (NSWindow*)standInSheetWindow {
    const auto found = sheets.find(self);
    return found != sheets.end() ? found->second.window : nil;
}
- (void)standInAnswer:(NSModalResponse)response {
    end_sheet(self, response);
}
- (NSNumber*)standInEnd {
    return end_of(self);
}
@end

// An alert's window, as Apple's alert always has one: GNUstep's makes its
// own only as it runs, which the stand-in's sheets do not.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wobjc-protocol-method-implementation"
@implementation NSAlert (StandInOverride)
- (id)window {
    NSWindow*& window = alert_windows[self];
    if (window == nil) {
        window = [[NSPanel alloc] initWithContentRect:NSMakeRect(0, 0, 420, 120)
                                            styleMask:NSWindowStyleMaskTitled
                                              backing:NSBackingStoreBuffered
                                                defer:YES];
    }
    return window;
}
@end
#pragma clang diagnostic pop

namespace {
NSMutableArray* opened_urls = nil;  // NSString, as openURL: was given them
}  // namespace

// Recorded rather than opened: GNUstep's would start a program.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wobjc-protocol-method-implementation"
@implementation NSWorkspace (StandInOverride)
- (BOOL)openURL:(NSURL*)url {
    if (opened_urls == nil) opened_urls = [[NSMutableArray alloc] init];
    [opened_urls addObject:[url absoluteString]];
    return YES;
}
@end
#pragma clang diagnostic pop

@implementation NSWorkspace (StandIn)
+ (NSArray*)standInOpenedURLs {
    return opened_urls != nil ? [[opened_urls copy] autorelease] : [NSArray array];
}
@end

// GNUstep's panel would run; this one waits for the test's answer.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wobjc-protocol-method-implementation"
@implementation NSOpenPanel (StandInOverride)
- (void)beginSheetModalForWindow:(NSWindow*)window completionHandler:(void (^)(NSInteger))handler {
    begin_sheet(self, window, handler);
}
- (NSArray*)URLs {
    const auto found = chosen.find(self);
    return found != chosen.end() ? found->second : [NSArray array];
}
// Kept as given: GNUstep's keeps it only in a panel it has laid out.
- (void)setMessage:(NSString*)message {
    [message retain];
    [panel_messages[self] release];
    panel_messages[self] = message;
}
- (NSString*)message {
    const auto found = panel_messages.find(self);
    return found != panel_messages.end() && found->second != nil ? found->second : @"";
}
@end
#pragma clang diagnostic pop

@implementation NSOpenPanel (StandIn)
+ (NSArray*)standInSheets {
    return open_sheets(self);
}
- (NSWindow*)standInSheetWindow {
    const auto found = sheets.find(self);
    return found != sheets.end() ? found->second.window : nil;
}
- (void)standInChoose:(NSArray*)urls {
    [urls retain];
    [chosen[self] release];
    chosen[self] = urls;
    end_sheet(self, NSModalResponseOK);
}
- (void)standInCancel {
    end_sheet(self, NSModalResponseCancel);
}
- (NSNumber*)standInEnd {
    return end_of(self);
}
@end
