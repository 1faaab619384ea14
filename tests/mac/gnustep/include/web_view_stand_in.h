// What the stand-in web view of the GNUstep check recorded, for the tests.
//
// The stand-in follows WebKit's documented rules, so the suite catches code
// that would break them on a Mac:
// - setURLSchemeHandler:forURLScheme: raises NSInvalidArgumentException for
//   a scheme WebKit handles itself, an invalid scheme name, and a second
//   handler for the same scheme on one configuration;
// - loadRequest: returns before the scheme handler hears of the request:
//   the task starts from the run loop afterwards;
// - a task raises NSInternalInconsistencyException when called after it has
//   ended or been stopped, or with data or the finish before a response.
// Every such raise, and any exception that leaves the handler's
// webView:startURLSchemeTask:, is also written down in the answer's misuse,
// so a test sees it even where something caught it.
#pragma once

#import <WebKit/WebKit.h>

// One answer of a scheme handler to one request, as the handler gave it.
@interface StandInAnswer : NSObject {
@public
    NSURLResponse* response;
    NSMutableData* body;
    BOOL started;   // the handler was given the task
    BOOL finished;  // didFinish
    BOOL stopped;   // the view stopped the task before it ended
    NSError* error;
    NSMutableArray* misuse;  // NSString, one per broken rule
}
// Whether the task has finished, failed or been stopped.
- (BOOL)ended;
@end

@interface WKWebView (StandIn)
// The URLs the view was asked to load, in order.
- (NSArray*)standInLoads;
// The answers to those of them with a scheme handler, in order; each is
// there from loadRequest: on, and fills in once the task has started.
- (NSArray*)standInAnswers;
@end
