// What the stand-in web view of the GNUstep check recorded, for the tests.
#pragma once

#import <WebKit/WebKit.h>

// One answer of a scheme handler to one request, as the handler gave it.
@interface StandInAnswer : NSObject {
@public
    NSURLResponse* response;
    NSMutableData* body;
    BOOL finished;
    NSError* error;
    // Every call that broke the order response, data..., finish (or fail).
    NSMutableArray* misuse;
}
@end

@interface WKWebView (StandIn)
// The URLs the view was asked to load, in order.
- (NSArray*)standInLoads;
// The scheme handler's answers to those of them with a handler, in order.
- (NSArray*)standInAnswers;
@end
