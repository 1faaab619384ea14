// The AppKit interface of macOS 14 the backend calls when the system has
// it, declared for SDKs older than macOS 14, as foundation_14.hpp does for
// Foundation's.
#pragma once

#import <AppKit/AppKit.h>

#include "shell/cocoa/foundation_14.hpp"

#if __MAC_OS_X_VERSION_MAX_ALLOWED < 140000
@interface NSApplication (OrvaneMacOS14)
// Asks the system to make the app the active one; it may decline.
- (void)activate __attribute__((availability(macos, introduced = 14.0)));
@end
#endif
