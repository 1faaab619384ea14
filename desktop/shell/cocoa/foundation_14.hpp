// The Foundation interface of macOS 14 the backend calls when the system has
// it, declared for SDKs older than macOS 14, which lack it, so that the
// backend builds warning-free with every SDK from macOS 12 on. Each call
// sits under @available(macOS 14, *) with the path of older systems beside
// it.
#pragma once

#import <Foundation/Foundation.h>

#if __MAC_OS_X_VERSION_MAX_ALLOWED < 140000
@interface NSURL (OrvaneMacOS14)
// With NO, nil for a string holding characters a URL may not hold, as
// URLWithString: answered before macOS 14; from the macOS 14 SDK on,
// URLWithString: percent-encodes them instead.
+ (nullable instancetype)URLWithString:(nonnull NSString*)URLString
             encodingInvalidCharacters:(BOOL)encodingInvalidCharacters
    __attribute__((availability(macos, introduced = 14.0)));
@end
#endif

namespace orvane::shell::cocoa {

// Whether the interfaces of macOS 14 are called where the system has them.
// Always true in the app. The GNUstep check, where @available always
// answers yes, sets it to false in tests that walk the path of older
// systems.
extern bool use_macos_14_interfaces;

}  // namespace orvane::shell::cocoa
