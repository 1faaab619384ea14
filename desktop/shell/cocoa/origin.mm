// The embedded-page origin on WebKit: a scheme task handed to the shell's
// PageOrigin, its answer handed back as the task's response, data and end.
#include "shell/cocoa/origin.hpp"

#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <string>
#include <string_view>

#include "shell/cocoa/utf8.hpp"

namespace {

using orvane::shell::cocoa::utf8;

NSString* text(std::string_view value) {
    return [[[NSString alloc] initWithBytes:value.data() length:value.size()
                                   encoding:NSUTF8StringEncoding] autorelease];
}

// Answers the task: the response with its headers, the body, the end.
void respond(id<WKURLSchemeTask> task, const orvane::shell::OriginAnswer& answer) {
    NSData* body = [NSData dataWithBytes:answer.body.data() length:answer.body.size()];
    NSMutableDictionary* headers = [NSMutableDictionary dictionary];
    [headers setObject:text(answer.content_type) forKey:@"Content-Type"];
    [headers setObject:[NSString stringWithFormat:@"%lu", static_cast<unsigned long>([body length])]
                forKey:@"Content-Length"];
    if (!answer.policy.empty()) [headers setObject:text(answer.policy) forKey:@"Content-Security-Policy"];
    NSHTTPURLResponse* response = [[[NSHTTPURLResponse alloc] initWithURL:[[task request] URL]
                                                               statusCode:answer.status
                                                              HTTPVersion:@"HTTP/1.1"
                                                             headerFields:headers] autorelease];
    [task didReceiveResponse:response];
    [task didReceiveData:body];
    [task didFinish];
}

}  // namespace

@implementation OrvaneOrigin

- (instancetype)initWithConfig:(const orvane::shell::Config&)config {
    if ((self = [super init]) == nil) return nil;
    origin_ = new orvane::shell::PageOrigin(config, "\u2318R");
    return self;
}

- (void)dealloc {
    delete origin_;
    [super dealloc];
}

- (void)setDetails:(const orvane::shell::cocoa::PageDetails*)details {
    details_ = details;
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
    NSURL* url = [[task request] URL];
    NSString* host = [url host];
    // Decoded, less a trailing slash, which goes back on: "/index.html/" is
    // not "/index.html".
    std::string path = utf8([url path]);
    if ([url hasDirectoryPath] && !path.ends_with('/')) path += '/';
    // What the page shows of the app's state is its window's, never the
    // address's.
    const std::string detail = details_ != nullptr ? details_->page_detail_of(webView) : std::string();
    auto answer = origin_->answer(utf8(host), path, detail);
    if (!answer) {
        NSDictionary* reason = [NSDictionary dictionaryWithObject:text(answer.error())
                                                           forKey:NSLocalizedDescriptionKey];
        [task didFailWithError:[NSError errorWithDomain:@"OrvaneOrigin" code:1 userInfo:reason]];
        return;
    }
    respond(task, *answer);
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
    // Every task is answered in full before startURLSchemeTask: returns, so
    // there is never one left to stop.
    (void)webView;
    (void)task;
}

@end
