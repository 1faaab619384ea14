// GNUstep stand-ins for the Apple interfaces declared in apple_compat.h.
#include <map>
#include <mutex>

namespace {

struct WindowLook {
    BOOL transparent = NO;
    NSWindowTitleVisibility visibility = NSWindowTitleVisible;
    NSUInteger full_screen_toggles = 0;
};

std::mutex looks_mutex;
// By window address. Every window the backend makes sets both fields, so a
// stale entry of a freed window at the same address is always overwritten.
std::map<const void*, WindowLook> looks;

NSApplicationActivationPolicy activation_policy = NSApplicationActivationPolicyProhibited;
NSMenu* help_menu = nil;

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
- (NSUInteger)fullScreenToggleCount {
    const std::lock_guard lock(looks_mutex);
    return looks[self].full_screen_toggles;
}
@end
