// GNUstep stand-ins for the Apple interfaces declared in apple_compat.h, and
// what they record for the tests (app_kit_stand_in.h).
#import "app_kit_stand_in.h"

#include <map>
#include <mutex>

namespace {

struct WindowLook {
    BOOL transparent = NO;
    NSWindowTitleVisibility visibility = NSWindowTitleVisible;
    NSUInteger full_screen_toggles = 0;
    NSMutableArray* drags = nil;  // NSEvent, retained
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
- (void)activate {
    ++activations;
}
@end

@implementation NSApplication (StandIn)
- (NSUInteger)standInActivations {
    return activations;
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
- (void)toggleFullScreen:(id)sender {
    (void)sender;
    const std::lock_guard lock(looks_mutex);
    ++looks[self].full_screen_toggles;
}
- (void)performWindowDragWithEvent:(NSEvent*)event {
    const std::lock_guard lock(looks_mutex);
    WindowLook& look = looks[self];
    if (look.drags == nil) look.drags = [[NSMutableArray alloc] init];
    [look.drags addObject:event];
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

@implementation NSURL (AppleCompat)
// Whether the path, as written, ends with a slash (which GNUstep's path drops,
// as Apple's does); a URL with no path has none.
- (BOOL)hasDirectoryPath {
    NSString* text = [self absoluteString];
    const NSRange rest = [text rangeOfCharacterFromSet:[NSCharacterSet characterSetWithCharactersInString:@"?#"]];
    if (rest.location != NSNotFound) text = [text substringToIndex:rest.location];
    return [[self path] length] > 0 && [text hasSuffix:@"/"];
}
@end
