// The stand-in web view of the GNUstep check: see WebKit/WebKit.h and
// web_view_stand_in.h.
#import <WebKit/WebKit.h>

#import "web_view_stand_in.h"

#include <initializer_list>

namespace {

// A URL scheme name: an ASCII letter, then ASCII letters, digits, "+", "-"
// and ".".
bool valid_scheme_name(NSString* scheme) {
    const NSUInteger length = [scheme length];
    if (length == 0) return false;
    for (NSUInteger i = 0; i < length; ++i) {
        const unichar c = [scheme characterAtIndex:i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (i == 0 || !other)) return false;
    }
    return true;
}

}  // namespace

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
- (BOOL)ended {
    return finished || error != nil || stopped;
}
@end

// One request handed to a scheme handler: records the handler's calls on the
// answer and raises, as WebKit does, on a call out of order.
@interface StandInTask : NSObject <WKURLSchemeTask> {
    NSURLRequest* request_;
    StandInAnswer* answer_;
}
- (instancetype)initWithRequest:(NSURLRequest*)request answer:(StandInAnswer*)answer;
- (StandInAnswer*)answer;
@end

@implementation StandInTask
- (instancetype)initWithRequest:(NSURLRequest*)request answer:(StandInAnswer*)answer {
    if ((self = [super init]) != nil) {
        request_ = [request copy];
        answer_ = [answer retain];
    }
    return self;
}
- (void)dealloc {
    [request_ release];
    [answer_ release];
    [super dealloc];
}
- (StandInAnswer*)answer {
    return answer_;
}
- (NSURLRequest*)request {
    return request_;
}
// Raises when the call breaks the task's order; `needs_response` for the
// calls that must come after a response.
- (void)check:(NSString*)call needsResponse:(BOOL)needs_response {
    NSString* broken = nil;
    if (answer_->stopped) {
        broken = @"after the task was stopped";
    } else if (answer_->finished || answer_->error != nil) {
        broken = @"after the task ended";
    } else if (needs_response && answer_->response == nil) {
        broken = @"before a response";
    }
    if (broken == nil) return;
    NSString* reason = [NSString stringWithFormat:@"%@ %@", call, broken];
    [answer_->misuse addObject:reason];
    [NSException raise:NSInternalInconsistencyException format:@"%@", reason];
}
- (void)didReceiveResponse:(NSURLResponse*)response {
    [self check:@"didReceiveResponse:" needsResponse:NO];
    [response retain];
    [answer_->response release];
    answer_->response = response;
}
- (void)didReceiveData:(NSData*)data {
    [self check:@"didReceiveData:" needsResponse:YES];
    [answer_->body appendData:data];
}
- (void)didFinish {
    [self check:@"didFinish" needsResponse:YES];
    answer_->finished = YES;
}
- (void)didFailWithError:(NSError*)error {
    [self check:@"didFailWithError:" needsResponse:NO];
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
    if (!valid_scheme_name(scheme)) {
        [NSException raise:NSInvalidArgumentException format:@"'%@' is not a valid URL scheme", scheme];
    }
    if ([WKWebView handlesURLScheme:scheme]) {
        [NSException raise:NSInvalidArgumentException format:@"'%@' is a URL scheme that WKWebView handles natively",
                                                              scheme];
    }
    if ([handlers_ objectForKey:scheme] != nil) {
        [NSException raise:NSInvalidArgumentException
                    format:@"URL scheme '%@' already has a registered URL scheme handler", scheme];
    }
    if (handler != nil) [handlers_ setObject:handler forKey:scheme];
}
- (id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)scheme {
    return valid_scheme_name(scheme) ? [handlers_ objectForKey:scheme] : nil;
}
@end

// What a stand-in web view keeps: its configuration, what it was asked to
// load, and its scheme tasks, waiting to start or started.
@interface StandInWebViewState : NSObject {
@public
    WKWebViewConfiguration* configuration;
    NSMutableArray* loads;    // NSString
    NSMutableArray* answers;  // StandInAnswer
    NSMutableArray* waiting;  // StandInTask, to start from the run loop
    NSMutableArray* running;  // StandInTask, started and perhaps not ended
}
@end

@implementation StandInWebViewState
- (instancetype)init {
    if ((self = [super init]) != nil) {
        loads = [[NSMutableArray alloc] init];
        answers = [[NSMutableArray alloc] init];
        waiting = [[NSMutableArray alloc] init];
        running = [[NSMutableArray alloc] init];
    }
    return self;
}
- (void)dealloc {
    [configuration release];
    [loads release];
    [answers release];
    [waiting release];
    [running release];
    [super dealloc];
}
@end

@implementation WKWebView
+ (BOOL)handlesURLScheme:(NSString*)scheme {
    NSString* lower = [scheme lowercaseString];
    for (NSString* own : {@"about", @"blob", @"data", @"file", @"ftp", @"http", @"https", @"javascript", @"ws",
                          @"wss"}) {
        if ([lower isEqualToString:own]) return YES;
    }
    return NO;
}
- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration {
    if ((self = [super initWithFrame:frame]) != nil) {
        standIn_ = [[StandInWebViewState alloc] init];
        standIn_->configuration = [configuration copy];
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
    [self stopLoading];
    [standIn_ release];
    [super dealloc];
}
- (WKWebViewConfiguration*)configuration {
    return [[standIn_->configuration copy] autorelease];
}
- (WKNavigation*)loadRequest:(NSURLRequest*)request {
    NSURL* url = [request URL];
    [standIn_->loads addObject:[url absoluteString]];
    NSString* scheme = [[url scheme] lowercaseString];
    id<WKURLSchemeHandler> handler = scheme != nil ? [standIn_->configuration urlSchemeHandlerForURLScheme:scheme] : nil;
    if (handler != nil) {
        StandInAnswer* answer = [[[StandInAnswer alloc] init] autorelease];
        [standIn_->answers addObject:answer];
        [standIn_->waiting
            addObject:[[[StandInTask alloc] initWithRequest:request answer:answer] autorelease]];
        // WebKit hands the request to the handler later, from the run loop.
        [self performSelector:@selector(standInStartWaitingTasks) withObject:nil afterDelay:0];
    }
    return [[[WKNavigation alloc] init] autorelease];
}
- (void)standInStartWaitingTasks {
    NSArray* starting = [[standIn_->waiting copy] autorelease];
    [standIn_->waiting removeAllObjects];
    for (StandInTask* task in starting) {
        StandInAnswer* answer = [task answer];
        answer->started = YES;
        [standIn_->running addObject:task];
        id<WKURLSchemeHandler> handler =
            [standIn_->configuration urlSchemeHandlerForURLScheme:[[[[task request] URL] scheme] lowercaseString]];
        @try {
            [handler webView:self startURLSchemeTask:task];
        } @catch (NSException* exception) {
            [answer->misuse addObject:[NSString stringWithFormat:@"%@ left startURLSchemeTask: (%@)",
                                                                 [exception name], [exception reason]]];
        }
    }
}
// Stops every task that has started and not ended (the handler hears of
// each), and drops those still waiting to start.
- (void)stopLoading {
    [NSObject cancelPreviousPerformRequestsWithTarget:self selector:@selector(standInStartWaitingTasks) object:nil];
    [standIn_->waiting removeAllObjects];
    NSArray* stopping = [[standIn_->running copy] autorelease];
    [standIn_->running removeAllObjects];
    for (StandInTask* task in stopping) {
        StandInAnswer* answer = [task answer];
        if ([answer ended]) continue;
        answer->stopped = YES;
        id<WKURLSchemeHandler> handler =
            [standIn_->configuration urlSchemeHandlerForURLScheme:[[[[task request] URL] scheme] lowercaseString]];
        [handler webView:self stopURLSchemeTask:task];
    }
}
- (NSArray*)standInLoads {
    return [[standIn_->loads copy] autorelease];
}
- (NSArray*)standInAnswers {
    return [[standIn_->answers copy] autorelease];
}
@end
