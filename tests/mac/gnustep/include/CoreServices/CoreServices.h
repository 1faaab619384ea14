// Core Services as the Cocoa backend sees it in the GNUstep check, which has
// none: the part of Launch Services the backend uses, the keys of a file's
// quarantine properties. Found by the same name as Apple's umbrella header,
// so only a file that imports Core Services sees them, as on a Mac (neither
// Foundation nor AppKit brings them here). Never part of a build for Apple.
//
// Written from Apple's documentation, as the other headers here are:
// apple_declarations.txt lists the declarations for the test that compares
// the two; only a Mac can confirm them. The constants are Core Foundation
// strings, toll-free bridged to NSString; the stand-ins behind them
// (apple_compat.mm) are NSStrings.
#pragma once

#include "apple_availability.h"

// Core Foundation's string reference, as Core Services brings it in.
typedef const struct __CFString* CFStringRef;

#ifdef __cplusplus
extern "C" {
#endif

#pragma clang assume_nonnull begin

// Keys of the dictionary set as a file's NSURLQuarantinePropertiesKey, and
// the value of its type key for a file a web browser downloaded.
ORVANE_MACOS(10.5) extern const CFStringRef kLSQuarantineTypeKey;
ORVANE_MACOS(10.5) extern const CFStringRef kLSQuarantineDataURLKey;
ORVANE_MACOS(10.5) extern const CFStringRef kLSQuarantineOriginURLKey;
ORVANE_MACOS(10.5) extern const CFStringRef kLSQuarantineTypeWebDownload;

#pragma clang assume_nonnull end

#ifdef __cplusplus
}
#endif
