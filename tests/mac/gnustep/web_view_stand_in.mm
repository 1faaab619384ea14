// The stand-in web view of the GNUstep check: see WebKit/WebKit.h.
#import <WebKit/WebKit.h>

#import "web_view_stand_in.h"

@implementation WKNavigation
@end

@implementation StandInAnswer
- (instancetype)init {
    if ((self = [super init]) != nil) {
        body = [[NSMutableData alloc] init];
        misuse = [[NSMutableArray alloc] init];
    }
    return self;
}
- (void)dealloc {
    [response release];
    [body release];
    [error release];
    [misuse release];
    [super dealloc];
}
@end

// One request handed to a scheme handler; records the handler's calls on
// the answer and notes each one out of order.
@interface StandInTask : NSObject <WKURLSchemeTask> {
    NSURLRequest* request_;
    StandInAnswer* answer_;
}
- (instancetype)initWithRequest:(NSURLRequest*)request answer:(StandInAnswer*)answer;
@end

@implementation StandInTask
- (instancetype)initWithRequest:(NSURLRequest*)request answer:(StandInAnswer*)answer {
    if ((self = [super init]) != nil) {
        request_ = [request retain];
        answer_ = [answer retain];
    }
    return self;
}
- (void)dealloc {
    [request_ release];
    [answer_ release];
    [super dealloc];
}
- (BOOL)ended {
    return answer_->finished || answer_->error != nil;
}
- (void)misused:(NSString*)what {
    [answer_->misuse addObject:what];
}
- (NSURLRequest*)request {
    return request_;
}
- (void)didReceiveResponse:(NSURLResponse*)response {
    if (answer_->response != nil || [self ended]) [self misused:@"response again or after the end"];
    [response retain];
    [answer_->response release];
    answer_->response = response;
}
- (void)didReceiveData:(NSData*)data {
    if (answer_->response == nil || [self ended]) [self misused:@"data without a response or after the end"];
    [answer_->body appendData:data];
}
- (void)didFinish {
    if (answer_->response == nil || [self ended]) [self misused:@"finish without a response or after the end"];
    answer_->finished = YES;
}
- (void)didFailWithError:(NSError*)error {
    if ([self ended]) [self misused:@"failure after the end"];
    [error retain];
    [answer_->error release];
    answer_->error = error;
}
@end

@implementation WKWebViewConfiguration
- (instancetype)init {
    if ((self = [super init]) != nil) handlers_ = [[NSMutableDictionary alloc] init];
    return self;
}
- (void)dealloc {
    [handlers_ release];
    [super dealloc];
}
- (id)copyWithZone:(NSZone*)zone {
    WKWebViewConfiguration* copy = [[WKWebViewConfiguration allocWithZone:zone] init];
    [copy->handlers_ addEntriesFromDictionary:handlers_];
    return copy;
}
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)handler forURLScheme:(NSString*)scheme {
    [handlers_ setObject:handler forKey:[scheme lowercaseString]];
}
- (id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)scheme {
    return [handlers_ objectForKey:[scheme lowercaseString]];
}
@end

@implementation WKWebView
- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration {
    if ((self = [super initWithFrame:frame]) != nil) {
        configuration_ = [configuration copy];
        loads_ = [[NSMutableArray alloc] init];
        answers_ = [[NSMutableArray alloc] init];
    }
    return self;
}
- (instancetype)initWithFrame:(NSRect)frame {
    WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
    self = [self initWithFrame:frame configuration:configuration];
    [configuration release];
    return self;
}
- (void)dealloc {
    [configuration_ release];
    [loads_ release];
    [answers_ release];
    [super dealloc];
}
- (WKWebViewConfiguration*)configuration {
    return [[configuration_ copy] autorelease];
}
- (WKNavigation*)loadRequest:(NSURLRequest*)request {
    NSURL* url = [request URL];
    [loads_ addObject:[url absoluteString]];
    id<WKURLSchemeHandler> handler = [configuration_ urlSchemeHandlerForURLScheme:[url scheme]];
    if (handler != nil) {
        StandInAnswer* answer = [[[StandInAnswer alloc] init] autorelease];
        [answers_ addObject:answer];
        StandInTask* task = [[[StandInTask alloc] initWithRequest:request answer:answer] autorelease];
        [handler webView:self startURLSchemeTask:task];
    }
    return [[[WKNavigation alloc] init] autorelease];
}
- (NSArray*)standInLoads {
    return [[loads_ copy] autorelease];
}
- (NSArray*)standInAnswers {
    return [[answers_ copy] autorelease];
}
@end
