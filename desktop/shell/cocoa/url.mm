// The URL parser on the Mac: Foundation's NSURL and NSURLComponents.
#import <Foundation/Foundation.h>

#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

// Schemes whose URLs name a host, as the WHATWG URL standard has them.
bool needs_host(NSString* scheme) {
    for (NSString* special : {@"http", @"https", @"ws", @"wss", @"ftp"}) {
        if ([scheme isEqualToString:special]) return true;
    }
    return false;
}

}  // namespace

std::expected<std::string, std::string> parse_url(const std::string& text) {
    // Callable from any thread, with no autorelease pool of the caller's.
    @autoreleasepool {
        const std::string quoted = "\"" + text + "\"";
        NSString* string = [NSString stringWithUTF8String:text.c_str()];
        NSURL* url = string != nil ? [NSURL URLWithString:string] : nil;
        NSURLComponents* parts = url != nil ? [NSURLComponents componentsWithURL:url resolvingAgainstBaseURL:NO] : nil;
        if (parts == nil) return std::unexpected(quoted + " is not a URL");
        NSString* scheme = [[parts scheme] lowercaseString];
        if (scheme == nil || [scheme length] == 0) return std::unexpected(quoted + " has no scheme");
        [parts setScheme:scheme];
        NSString* host = [parts percentEncodedHost];
        if (needs_host(scheme) && (host == nil || [host length] == 0)) {
            return std::unexpected(quoted + " has no host");
        }
        if (NSNumber* port = [parts port]; port != nil && ([port longLongValue] < 0 || [port longLongValue] > 65535)) {
            return std::unexpected(quoted + " has a port out of range");
        }
        // A URL with a host and no path has the root path.
        if (host != nil && [[parts percentEncodedPath] length] == 0) [parts setPercentEncodedPath:@"/"];
        NSString* normal = [parts string];
        if (normal == nil) return std::unexpected(quoted + " is not a URL");
        return std::string([normal UTF8String]);
    }
}

}  // namespace orvane::shell
