// The embedded-page origin: the "orvane" URL scheme's handler, serving the
// page set to the web views.
#pragma once

#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include "shell/page_origin.hpp"
#include "shell/shell.hpp"

// Serves a copy of config.pages under "orvane://localhost/": "/" answers
// with "/index.html", an unknown path with 404; every HTML page goes through
// the nonce step and carries the resulting Content-Security-Policy header.
@interface OrvaneOrigin : NSObject <WKURLSchemeHandler> {
    orvane::shell::PageOrigin* origin_;
}
- (instancetype)initWithConfig:(const orvane::shell::Config&)config;
@end

namespace orvane::shell::cocoa {

// The scheme the origin is registered for on every web view's configuration.
inline NSString* const ORIGIN_SCHEME = @"orvane";

}  // namespace orvane::shell::cocoa
