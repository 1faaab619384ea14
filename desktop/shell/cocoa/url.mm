// The URL parser on the Mac, Foundation's NSURL and NSURLComponents, and the
// user's default programs for a URL's scheme, AppKit's NSWorkspace.
#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <string>
#include <string_view>

#include "shell/backend.hpp"
#include "shell/cocoa/foundation_14.hpp"
#include "shell/cocoa/utf8.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {

bool cocoa::use_macos_14_interfaces = true;

namespace {

// The URL the string is, or nil when it holds characters a URL may not
// hold: from the macOS 14 SDK on, plain URLWithString: would percent-encode
// them and accept it.
NSURL* strict_url(NSString* string) {
    if (@available(macOS 14, *)) {
        if (cocoa::use_macos_14_interfaces) return [NSURL URLWithString:string encodingInvalidCharacters:NO];
    }
    return [NSURL URLWithString:string];
}

// Schemes whose URLs name a host, as the WHATWG URL standard has them.
bool needs_host(NSString* scheme) {
    for (NSString* special : {@"http", @"https", @"ws", @"wss", @"ftp"}) {
        if ([scheme isEqualToString:special]) return true;
    }
    return false;
}

// Whether the authority's port, if it has one, is a number up to 65535;
// read from the text itself, since Foundation's parsers do not all reject a
// larger one (some wrap it round).
bool port_in_range(std::string_view text) {
    const std::size_t start = text.find("//");
    if (start == std::string_view::npos) return true;
    std::string_view authority = text.substr(start + 2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos) return true;
    long value = 0;
    for (char digit : authority.substr(colon + 1)) {
        if (digit < '0' || digit > '9') return true;  // not a port: the parser judges it
        value = value * 10 + (digit - '0');
        if (value > 65535) return false;
    }
    return true;
}

}  // namespace

std::expected<std::string, std::string> parse_url(const std::string& text) {
    // Callable from any thread, with no autorelease pool of the caller's.
    @autoreleasepool {
        const std::string quoted = "\"" + text + "\"";
        NSString* string = [NSString stringWithUTF8String:text.c_str()];
        NSURL* url = string != nil ? strict_url(string) : nil;
        NSURLComponents* parts = url != nil ? [NSURLComponents componentsWithURL:url resolvingAgainstBaseURL:NO] : nil;
        if (parts == nil) return std::unexpected(quoted + " is not a URL");
        NSString* scheme = [[parts scheme] lowercaseString];
        if (scheme == nil || [scheme length] == 0) return std::unexpected(quoted + " has no scheme");
        [parts setScheme:scheme];
        NSString* host = [parts percentEncodedHost];
        if (needs_host(scheme) && (host == nil || [host length] == 0)) {
            return std::unexpected(quoted + " has no host");
        }
        if (!port_in_range(text)) return std::unexpected(quoted + " has a port out of range");
        // A URL with a host and no path has the root path.
        if (host != nil && [[parts percentEncodedPath] length] == 0) [parts setPercentEncodedPath:@"/"];
        NSString* normal = [parts string];
        if (normal == nil) return std::unexpected(quoted + " is not a URL");
        return cocoa::utf8(normal);
    }
}

std::expected<void, std::string> open_outside(const std::string& url) {
    @autoreleasepool {
        NSString* string = [NSString stringWithUTF8String:url.c_str()];
        NSURL* address = string != nil ? [NSURL URLWithString:string] : nil;
        if (address == nil) return std::unexpected("not a URL");
        // The program Launch Services has for the scheme, started on its own:
        // the default browser, the default mail program.
        if (![[NSWorkspace sharedWorkspace] openURL:address]) return std::unexpected("no program opened it");
        return {};
    }
}

}  // namespace orvane::shell
