// Foundation as the Cocoa backend sees it in the GNUstep check: GNUstep's
// Foundation, and our declarations of the Foundation interfaces of the
// macOS 12 SDK that GNUstep lacks. Found by the same name as Apple's
// umbrella header, ahead of GNUstep's, so a file that imports Foundation
// alone sees Foundation alone, as on a Mac. Never part of a build for Apple.
//
// Everything declared here is something only a Mac can confirm: the names,
// types, nullability and first macOS versions come from Apple's
// documentation, and apple_declarations.txt lists them for the test that
// compares the two.
#pragma once

// GNUstep's own header, the next of that name on the include path.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-include-next"
#include_next <Foundation/Foundation.h>
#pragma clang diagnostic pop

#include "apple_availability.h"

// The SDK these headers stand for: interfaces newer than macOS 12 are not
// declared here, so the backend's own declarations for older SDKs are the
// ones compiled (as with the macOS 12 SDK), and the stand-ins answer them.
#define __MAC_OS_X_VERSION_MAX_ALLOWED 120000

NS_ASSUME_NONNULL_BEGIN

// Present in GNUstep's library but not declared in its header.
@interface NSHTTPURLResponse (AppleCompat)
- (nullable instancetype)initWithURL:(NSURL*)url
                          statusCode:(NSInteger)statusCode
                         HTTPVersion:(nullable NSString*)HTTPVersion
                        headerFields:(nullable NSDictionary<NSString*, NSString*>*)headerFields ORVANE_MACOS(10.7);
@end

// The names of a URL's resource values (GNUstep's are plain NSStrings).
typedef NSString* NSURLResourceKey;

@interface NSURL (AppleCompat)
@property(readonly) BOOL hasDirectoryPath ORVANE_MACOS(10.11);
// GNUstep has the getter alone. The stand-in records what it is given
// (app_kit_stand_in.h).
- (BOOL)setResourceValue:(nullable id)value forKey:(NSURLResourceKey)key error:(NSError**)error ORVANE_MACOS(10.6);
@end

@interface NSFileManager (AppleCompat)
- (NSArray<NSURL*>*)URLsForDirectory:(NSSearchPathDirectory)directory
                           inDomains:(NSSearchPathDomainMask)domainMask ORVANE_MACOS(10.6);
@end

NS_ASSUME_NONNULL_END
