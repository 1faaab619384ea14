// The embedded-page origin: the "orvane" URL scheme's handler, serving the
// page set to the web views.
#pragma once

#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <string>

#include "shell/page_origin.hpp"
#include "shell/shell.hpp"

namespace orvane::shell::cocoa {

// Where the origin learns what a page shows of the app's state: the detail
// of the window a view is in (AppPath::detail). On the main thread.
class PageDetails {
public:
    virtual std::string page_detail_of(WKWebView* view) const = 0;

protected:
    ~PageDetails() = default;
};

}  // namespace orvane::shell::cocoa

// Serves a copy of config.pages under "orvane://localhost/": "/" answers
// with "/index.html", an unknown path with 404; every HTML page goes through
// the nonce step and carries the resulting Content-Security-Policy header.
@interface OrvaneOrigin : NSObject <WKURLSchemeHandler> {
    orvane::shell::PageOrigin* origin_;
    const orvane::shell::cocoa::PageDetails* details_;  // not owned; nullptr: none
}
- (instancetype)initWithConfig:(const orvane::shell::Config&)config;
// Set by the backend, and unset before it goes; without it, pages show no
// detail.
- (void)setDetails:(const orvane::shell::cocoa::PageDetails*)details;
@end

namespace orvane::shell::cocoa {

// The scheme the origin is registered for on every web view's configuration.
inline NSString* const ORIGIN_SCHEME = @"orvane";

}  // namespace orvane::shell::cocoa
