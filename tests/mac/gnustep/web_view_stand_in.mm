// The stand-in web view of the GNUstep check: see WebKit/WebKit.h and
// web_view_stand_in.h.
#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#import "web_view_stand_in.h"

#include <Block.h>

#include <initializer_list>
#include <vector>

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
    if ([answer_->body length] > 0) {
        NSString* reason = @"didReceiveResponse: after data";
        [answer_->misuse addObject:reason];
        [NSException raise:NSInternalInconsistencyException format:@"%@", reason];
    }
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

@implementation WKPreferences
- (instancetype)init {
    if ((self = [super init]) != nil) windows_automatically_ = YES;
    return self;
}
+ (BOOL)supportsSecureCoding {
    return YES;
}
- (void)encodeWithCoder:(NSCoder*)coder {
    (void)coder;
}
- (instancetype)initWithCoder:(NSCoder*)coder {
    (void)coder;
    return [self init];
}
- (BOOL)javaScriptCanOpenWindowsAutomatically {
    return windows_automatically_;
}
- (void)setJavaScriptCanOpenWindowsAutomatically:(BOOL)value {
    windows_automatically_ = value;
}
@end

@implementation WKWebViewConfiguration
- (instancetype)init {
    if ((self = [super init]) != nil) {
        handlers_ = [[NSMutableDictionary alloc] init];
        preferences_ = [[WKPreferences alloc] init];
    }
    return self;
}
- (void)dealloc {
    [handlers_ release];
    [preferences_ release];
    [super dealloc];
}
- (WKPreferences*)preferences {
    return preferences_;
}
- (void)setPreferences:(WKPreferences*)preferences {
    [preferences retain];
    [preferences_ release];
    preferences_ = preferences;
}
+ (BOOL)supportsSecureCoding {
    return YES;
}
// Scheme handlers are not archived, as WebKit does not archive them.
- (void)encodeWithCoder:(NSCoder*)coder {
    (void)coder;
}
- (instancetype)initWithCoder:(NSCoder*)coder {
    (void)coder;
    return [self init];
}
- (id)copyWithZone:(NSZone*)zone {
    WKWebViewConfiguration* copy = [[WKWebViewConfiguration allocWithZone:zone] init];
    [copy->handlers_ addEntriesFromDictionary:handlers_];
    [copy setPreferences:preferences_];
    return copy;
}
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)handler forURLScheme:(NSString*)scheme {
    if (!valid_scheme_name(scheme)) {
        [NSException raise:NSInvalidArgumentException format:@"'%@' is not a valid URL scheme", scheme];
    }
    if ([WKWebView handlesURLScheme:scheme]) {
        [NSException raise:NSInvalidArgumentException
                    format:@"'%@' is a URL scheme that WKWebView handles natively", scheme];
    }
    // Scheme names are case-insensitive: "Orvane" and "orvane" are one.
    NSString* key = [scheme lowercaseString];
    if ([handlers_ objectForKey:key] != nil) {
        [NSException raise:NSInvalidArgumentException
                    format:@"URL scheme '%@' already has a registered URL scheme handler", scheme];
    }
    if (handler != nil) [handlers_ setObject:handler forKey:key];
}
- (id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)scheme {
    return valid_scheme_name(scheme) ? [handlers_ objectForKey:[scheme lowercaseString]] : nil;
}
@end

// What a stand-in web view keeps: its configuration, what it was asked to
// load, and its scheme tasks, waiting to start or started.
@interface StandInWebViewState : NSObject {
@public
    WKWebViewConfiguration* configuration;
    NSMutableArray* loads;                         // NSString
    NSMutableArray* answers;                       // StandInAnswer
    NSMutableArray* waiting;                       // StandInTask, to start from the run loop
    NSMutableArray* running;                       // StandInTask, started and perhaps not ended
    id<WKNavigationDelegate> navigation_delegate;  // not retained, as WebKit's
    id<WKUIDelegate> ui_delegate;                  // not retained, as WebKit's
    NSUInteger reloads;
    NSString* committed;           // the address of the page shown, once one has committed
    NSURL* asking_frame;           // the page of the frame the dialogs come from; nil: the main frame
    NSMutableArray* mouse_events;  // NSEvent, as the view received them
}
@end

@implementation StandInWebViewState
- (instancetype)init {
    if ((self = [super init]) != nil) {
        loads = [[NSMutableArray alloc] init];
        answers = [[NSMutableArray alloc] init];
        waiting = [[NSMutableArray alloc] init];
        running = [[NSMutableArray alloc] init];
        mouse_events = [[NSMutableArray alloc] init];
    }
    return self;
}
- (void)dealloc {
    [configuration release];
    [loads release];
    [answers release];
    [waiting release];
    [running release];
    [committed release];
    [asking_frame release];
    [mouse_events release];
    [super dealloc];
}
@end

namespace {
NSUInteger live_views = 0;
// The downloads started from `view` forget it, as WebKit's weak webView does.
void forget_view(WKWebView* view);
}  // namespace

@interface WKWebView (StandInCommit)
// The page at `address` is the one the view shows now.
- (void)standInCommit:(NSString*)address;
@end

@implementation WKWebView
+ (NSUInteger)standInLiveViews {
    return live_views;
}
+ (BOOL)handlesURLScheme:(NSString*)scheme {
    NSString* lower = [scheme lowercaseString];
    for (NSString* own :
         {@"about", @"blob", @"data", @"file", @"ftp", @"http", @"https", @"javascript", @"ws", @"wss"}) {
        if ([lower isEqualToString:own]) return YES;
    }
    return NO;
}
- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration {
    if ((self = [super initWithFrame:frame]) != nil) {
        standIn_ = [[StandInWebViewState alloc] init];
        standIn_->configuration = [configuration copy];
        ++live_views;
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
    forget_view(self);
    --live_views;
    [standIn_ release];
    [super dealloc];
}
- (WKWebViewConfiguration*)configuration {
    return [[standIn_->configuration copy] autorelease];
}
// What the page would get of the mouse.
- (void)mouseDown:(NSEvent*)event {
    [standIn_->mouse_events addObject:event];
}
- (void)mouseUp:(NSEvent*)event {
    [standIn_->mouse_events addObject:event];
}
- (void)mouseDragged:(NSEvent*)event {
    [standIn_->mouse_events addObject:event];
}
- (void)scrollWheel:(NSEvent*)event {
    [standIn_->mouse_events addObject:event];
}
- (NSArray*)standInMouseEvents {
    return [[standIn_->mouse_events copy] autorelease];
}
- (id<WKNavigationDelegate>)navigationDelegate {
    return standIn_->navigation_delegate;
}
- (void)setNavigationDelegate:(id<WKNavigationDelegate>)delegate {
    standIn_->navigation_delegate = delegate;
}
- (id<WKUIDelegate>)UIDelegate {
    return standIn_->ui_delegate;
}
- (void)setUIDelegate:(id<WKUIDelegate>)delegate {
    standIn_->ui_delegate = delegate;
}
- (NSURL*)URL {
    return standIn_->committed != nil ? [NSURL URLWithString:standIn_->committed] : nil;
}
// With no page committed there is nothing to reload: nil, as WebKit answers.
- (WKNavigation*)reload {
    if (standIn_->committed == nil) return nil;
    ++standIn_->reloads;
    return [[[WKNavigation alloc] init] autorelease];
}
- (void)standInCommit:(NSString*)address {
    [address retain];
    [standIn_->committed release];
    standIn_->committed = address;
    id<WKNavigationDelegate> delegate = standIn_->navigation_delegate;
    if ([delegate respondsToSelector:@selector(webView:didCommitNavigation:)]) {
        [delegate webView:self didCommitNavigation:[[[WKNavigation alloc] init] autorelease]];
    }
}
// A new main-frame load stops the tasks of the one before it: the handler
// hears of each that has started and not ended.
- (WKNavigation*)loadRequest:(NSURLRequest*)request {
    [self stopLoading];
    NSURL* url = [request URL];
    [standIn_->loads addObject:[url absoluteString]];
    // Told at once here; WebKit tells it a little later.
    id<WKNavigationDelegate> delegate = standIn_->navigation_delegate;
    if ([delegate respondsToSelector:@selector(webView:didStartProvisionalNavigation:)]) {
        [delegate webView:self didStartProvisionalNavigation:[[[WKNavigation alloc] init] autorelease]];
    }
    NSString* scheme = [[url scheme] lowercaseString];
    id<WKURLSchemeHandler> handler =
        scheme != nil ? [standIn_->configuration urlSchemeHandlerForURLScheme:scheme] : nil;
    if (handler != nil) {
        StandInAnswer* answer = [[[StandInAnswer alloc] init] autorelease];
        [standIn_->answers addObject:answer];
        [standIn_->waiting addObject:[[[StandInTask alloc] initWithRequest:request answer:answer] autorelease]];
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
            [answer->misuse addObject:[NSString stringWithFormat:@"%@ left startURLSchemeTask: (%@)", [exception name],
                                                                 [exception reason]]];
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
- (NSUInteger)standInReloads {
    return standIn_->reloads;
}
@end

// WebKit's classes answer what the stand-in gave them; the subclasses hold
// it (the GCC runtime's fragile ivars keep it out of the classes
// themselves, declared in WebKit.h).
@implementation WKSecurityOrigin
- (NSString*)protocol {
    return @"";
}
- (NSString*)host {
    return @"";
}
- (NSInteger)port {
    return 0;
}
@end

// The origin of a URL, as WebKit gives a frame's: no port for the scheme's
// default.
@interface StandInSecurityOrigin : WKSecurityOrigin {
    NSURL* url_;
}
- (instancetype)initWithURL:(NSURL*)url;
@end

@implementation StandInSecurityOrigin
- (instancetype)initWithURL:(NSURL*)url {
    if ((self = [super init]) != nil) url_ = [url copy];
    return self;
}
- (void)dealloc {
    [url_ release];
    [super dealloc];
}
- (NSString*)protocol {
    return [url_ scheme] != nil ? [[url_ scheme] lowercaseString] : @"";
}
- (NSString*)host {
    return [url_ host] != nil ? [url_ host] : @"";
}
- (NSInteger)port {
    return [[url_ port] integerValue];
}
@end

@implementation WKFrameInfo
- (BOOL)isMainFrame {
    return NO;
}
- (WKSecurityOrigin*)securityOrigin {
    return [[[WKSecurityOrigin alloc] init] autorelease];
}
- (id)copyWithZone:(NSZone*)zone {
    (void)zone;
    return [self retain];
}
@end

@interface StandInFrameInfo : WKFrameInfo {
    BOOL main_frame_;
    NSURL* page_;  // the frame's page, for its origin; nil: none known
}
- (instancetype)initWithMainFrame:(BOOL)main_frame page:(NSURL*)page;
@end

@implementation StandInFrameInfo
- (instancetype)initWithMainFrame:(BOOL)main_frame page:(NSURL*)page {
    if ((self = [super init]) != nil) {
        main_frame_ = main_frame;
        page_ = [page copy];
    }
    return self;
}
- (void)dealloc {
    [page_ release];
    [super dealloc];
}
- (BOOL)isMainFrame {
    return main_frame_;
}
- (WKSecurityOrigin*)securityOrigin {
    return [[[StandInSecurityOrigin alloc] initWithURL:page_] autorelease];
}
@end

@implementation WKOpenPanelParameters
- (BOOL)allowsMultipleSelection {
    return NO;
}
- (BOOL)allowsDirectories {
    return NO;
}
@end

@interface StandInOpenPanelParameters : WKOpenPanelParameters {
    BOOL multiple_;
    BOOL directories_;
}
- (instancetype)initWithMultiple:(BOOL)multiple directories:(BOOL)directories;
@end

@implementation StandInOpenPanelParameters
- (instancetype)initWithMultiple:(BOOL)multiple directories:(BOOL)directories {
    if ((self = [super init]) != nil) {
        multiple_ = multiple;
        directories_ = directories;
    }
    return self;
}
- (BOOL)allowsMultipleSelection {
    return multiple_;
}
- (BOOL)allowsDirectories {
    return directories_;
}
@end

@implementation WKNavigationAction
- (NSURLRequest*)request {
    return [NSURLRequest requestWithURL:[NSURL URLWithString:@"about:blank"]];
}
- (BOOL)shouldPerformDownload {
    return NO;
}
- (WKNavigationType)navigationType {
    return WKNavigationTypeOther;
}
- (WKFrameInfo*)targetFrame {
    return nil;
}
@end

@interface StandInNavigationAction : WKNavigationAction {
    NSURLRequest* request_;
    BOOL download_;
    WKNavigationType type_;
    WKFrameInfo* target_;
}
- (instancetype)initWithRequest:(NSURLRequest*)request
                       download:(BOOL)download
                           type:(WKNavigationType)type
                         target:(WKFrameInfo*)target;
@end

@implementation StandInNavigationAction
- (instancetype)initWithRequest:(NSURLRequest*)request
                       download:(BOOL)download
                           type:(WKNavigationType)type
                         target:(WKFrameInfo*)target {
    if ((self = [super init]) != nil) {
        request_ = [request copy];
        download_ = download;
        type_ = type;
        target_ = [target retain];
    }
    return self;
}
- (void)dealloc {
    [request_ release];
    [target_ release];
    [super dealloc];
}
- (NSURLRequest*)request {
    return request_;
}
- (BOOL)shouldPerformDownload {
    return download_;
}
- (WKNavigationType)navigationType {
    return type_;
}
- (WKFrameInfo*)targetFrame {
    return target_;
}
@end

@implementation WKWindowFeatures
@end

@implementation WKNavigationResponse
- (BOOL)isForMainFrame {
    return YES;
}
- (NSURLResponse*)response {
    return [[[NSURLResponse alloc] init] autorelease];
}
- (BOOL)canShowMIMEType {
    return YES;
}
@end

@interface StandInNavigationResponse : WKNavigationResponse {
    NSURLResponse* response_;
}
- (instancetype)initWithResponse:(NSURLResponse*)response;
@end

@implementation StandInNavigationResponse
- (instancetype)initWithResponse:(NSURLResponse*)response {
    if ((self = [super init]) != nil) response_ = [response copy];
    return self;
}
- (void)dealloc {
    [response_ release];
    [super dealloc];
}
- (NSURLResponse*)response {
    return response_;
}
// What a web view shows itself: HTML, text and images. (GNUstep's HTTP
// response does not take its MIME type from its Content-Type header, as
// Apple's does: the header is read here.)
- (BOOL)canShowMIMEType {
    NSString* type = [[response_ MIMEType] lowercaseString];
    if ([response_ isKindOfClass:[NSHTTPURLResponse class]]) {
        NSString* header = [[static_cast<NSHTTPURLResponse*>(response_) allHeaderFields] objectForKey:@"Content-Type"];
        if (header != nil) type = [[[header componentsSeparatedByString:@";"] objectAtIndex:0] lowercaseString];
    }
    return [type isEqualToString:@"text/html"] || [type isEqualToString:@"text/plain"] || [type hasPrefix:@"image/"];
}
@end

namespace {

// Every reply and download the stand-in made, kept for the process: a
// completion handler may be called after the view has gone.
NSMutableArray* kept = nil;

template <class T>
T* keep(T* object) {
    if (kept == nil) kept = [[NSMutableArray alloc] init];
    [kept addObject:object];
    return object;
}

// A frame of the view: the main frame, or not.
WKFrameInfo* frame_info(BOOL main_frame, NSURL* page = nil) {
    return [[[StandInFrameInfo alloc] initWithMainFrame:main_frame page:page] autorelease];
}

// Raises, as WebKit does, on a completion handler called a second time.
void check_once(NSMutableArray* misuse, NSUInteger calls, NSString* what) {
    if (calls < 2) return;
    NSString* reason = [NSString stringWithFormat:@"%@ called more than once", what];
    [misuse addObject:reason];
    [NSException raise:NSInternalInconsistencyException format:@"%@", reason];
}

}  // namespace

@implementation StandInReply
- (instancetype)init {
    if ((self = [super init]) != nil) misuse = [[NSMutableArray alloc] init];
    return self;
}
- (void)dealloc {
    [value release];
    [misuse release];
    [super dealloc];
}
- (void)give:(id)answer {
    ++calls;
    check_once(misuse, calls, @"the completion handler");
    [answer retain];
    [value release];
    value = answer;
}
@end

@implementation StandInDownload
- (instancetype)init {
    if ((self = [super init]) != nil) misuse = [[NSMutableArray alloc] init];
    return self;
}
- (void)dealloc {
    [destination release];
    [error release];
    [misuse release];
    [super dealloc];
}
@end

// What a stand-in download keeps: the bytes it writes, how it ends, and
// what it recorded.
@interface StandInDownloadState : NSObject {
@public
    NSURLRequest* request;
    NSURLResponse* response;
    NSData* bytes;
    NSString* suggested;
    NSError* failure;  // the download fails with it once it has a destination
    StandInDownload* record;
    WKWebView* view;                  // not retained, as WebKit's
    id<WKDownloadDelegate> delegate;  // not retained, as WebKit's
    BOOL endless;                     // writes its bytes and then waits, until cancelled
    BOOL running;                     // written so far, and waiting
}
@end

namespace {
// Every download state alive, not retained.
std::vector<StandInDownloadState*> download_states;
}  // namespace

@implementation StandInDownloadState
- (instancetype)init {
    if ((self = [super init]) != nil) download_states.push_back(self);
    return self;
}
- (void)dealloc {
    std::erase(download_states, self);
    [request release];
    [response release];
    [bytes release];
    [suggested release];
    [failure release];
    [record release];
    [super dealloc];
}
@end

namespace {
void forget_view(WKWebView* view) {
    for (StandInDownloadState* state : download_states) {
        if (state->view == view) state->view = nil;
    }
}
}  // namespace

@implementation WKDownload
- (instancetype)initWithState:(StandInDownloadState*)state {
    if ((self = [super init]) != nil) standIn_ = [state retain];
    return self;
}
- (void)dealloc {
    [standIn_ release];
    [super dealloc];
}
- (NSURLRequest*)originalRequest {
    return standIn_->request;
}
- (WKWebView*)webView {
    return standIn_->view;
}
- (id<WKDownloadDelegate>)delegate {
    return standIn_->delegate;
}
- (void)setDelegate:(id<WKDownloadDelegate>)delegate {
    standIn_->delegate = delegate;
}
- (NSProgress*)progress {
    return [NSProgress progressWithTotalUnitCount:static_cast<int64_t>([standIn_->bytes length])];
}
// Asks the delegate where to save. As WebKit does, the file is written
// later, from the run loop, not inside the destination's completion
// handler, and a download fails rather than replace a file that is at its
// destination by then; no destination cancels it, which the delegate
// hears later too, as a failure.
- (void)standInStart {
    StandInDownloadState* state = standIn_;
    StandInDownload* record = state->record;
    id<WKDownloadDelegate> delegate = state->delegate;
    if (delegate == nil) {
        [record->misuse addObject:@"no download delegate"];
        record->ended = YES;
        return;
    }
    __block NSUInteger calls = 0;
    [self retain];
    [delegate download:self
        decideDestinationUsingResponse:state->response
                     suggestedFilename:state->suggested
                     completionHandler:^(NSURL* destination) {
                       check_once(record->misuse, ++calls, @"the destination handler");
                       if (calls == 1) [self standInDecided:destination];
                       [self release];
                     }];
}
- (void)standInDecided:(NSURL*)destination {
    StandInDownload* record = standIn_->record;
    record->decided = YES;
    record->cancelled = destination == nil;
    record->destination = [destination copy];
    [self performSelector:@selector(standInWrite) withObject:nil afterDelay:0];
}
- (void)standInWrite {
    StandInDownloadState* state = standIn_;
    StandInDownload* record = state->record;
    NSURL* destination = record->destination;
    NSError* error = nil;
    if (destination == nil) {
        error = [NSError errorWithDomain:NSURLErrorDomain code:NSURLErrorCancelled userInfo:nil];
    } else if (state->failure != nil) {
        error = state->failure;
    } else if ([[NSFileManager defaultManager] fileExistsAtPath:[destination path]]) {
        error = [NSError errorWithDomain:NSCocoaErrorDomain
                                    code:516  // NSFileWriteFileExistsError
                                userInfo:[NSDictionary dictionaryWithObject:@"The file exists."
                                                                     forKey:NSLocalizedDescriptionKey]];
    } else if (![state->bytes writeToFile:[destination path] atomically:NO]) {
        // (As when the folder is not there.)
        error = [NSError errorWithDomain:NSCocoaErrorDomain code:512 userInfo:nil];
    }
    record->ended = YES;
    id<WKDownloadDelegate> delegate = state->delegate;
    if (error != nil) {
        if (destination != nil) record->error = [error retain];
        if ([delegate respondsToSelector:@selector(download:didFailWithError:resumeData:)]) {
            [delegate download:self didFailWithError:error resumeData:nil];
        }
        return;
    }
    if (state->endless) {
        // Still under way: kept, as WebKit keeps a running download.
        state->running = YES;
        [self retain];
        return;
    }
    record->finished = YES;
    if ([delegate respondsToSelector:@selector(downloadDidFinish:)]) [delegate downloadDidFinish:self];
}
- (void)cancel:(void (^)(NSData*))completionHandler {
    StandInDownloadState* state = standIn_;
    if (state->running) {
        state->running = NO;
        state->record->ended = YES;
        id<WKDownloadDelegate> delegate = state->delegate;
        if ([delegate respondsToSelector:@selector(download:didFailWithError:resumeData:)]) {
            [delegate download:self
                didFailWithError:[NSError errorWithDomain:NSURLErrorDomain code:NSURLErrorCancelled userInfo:nil]
                      resumeData:nil];
        }
        [self autorelease];
    }
    if (completionHandler != nil) completionHandler(nil);
}
@end

@implementation WKWebView (StandInPage)

- (void)standInAskFromFrameAt:(NSString*)page {
    [standIn_->asking_frame release];
    standIn_->asking_frame = page != nil ? [[NSURL URLWithString:page] retain] : nil;
}

// The frame a dialog or a file chooser comes from.
- (WKFrameInfo*)standInAskingFrame {
    if (standIn_->asking_frame != nil) return frame_info(NO, standIn_->asking_frame);
    return frame_info(YES, [self URL]);
}

- (StandInReply*)standInRunAlert:(NSString*)message {
    StandInReply* reply = keep([[[StandInReply alloc] init] autorelease]);
    id<WKUIDelegate> delegate = standIn_->ui_delegate;
    if (![delegate respondsToSelector:@selector(webView:
                                          runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:)]) {
        [reply give:nil];  // WebKit goes on at once, as if it had been dismissed
        return reply;
    }
    [delegate webView:self
        runJavaScriptAlertPanelWithMessage:message
                          initiatedByFrame:[self standInAskingFrame]
                         completionHandler:^{
                           [reply give:[NSNull null]];
                         }];
    return reply;
}

- (StandInReply*)standInRunConfirm:(NSString*)message {
    StandInReply* reply = keep([[[StandInReply alloc] init] autorelease]);
    id<WKUIDelegate> delegate = standIn_->ui_delegate;
    if (![delegate respondsToSelector:@selector(webView:
                                          runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:)]) {
        [reply give:[NSNumber numberWithBool:NO]];
        return reply;
    }
    [delegate webView:self
        runJavaScriptConfirmPanelWithMessage:message
                            initiatedByFrame:[self standInAskingFrame]
                           completionHandler:^(BOOL result) {
                             [reply give:[NSNumber numberWithBool:result]];
                           }];
    return reply;
}

- (StandInReply*)standInRunPrompt:(NSString*)prompt defaultText:(NSString*)text {
    StandInReply* reply = keep([[[StandInReply alloc] init] autorelease]);
    id<WKUIDelegate> delegate = standIn_->ui_delegate;
    if (![delegate respondsToSelector:@selector
                   (webView:runJavaScriptTextInputPanelWithPrompt:defaultText:initiatedByFrame:completionHandler:)]) {
        [reply give:nil];
        return reply;
    }
    [delegate webView:self
        runJavaScriptTextInputPanelWithPrompt:prompt
                                  defaultText:text
                             initiatedByFrame:[self standInAskingFrame]
                            completionHandler:^(NSString* result) {
                              [reply give:result];
                            }];
    return reply;
}

- (StandInReply*)standInRunOpenPanelAllowingMultiple:(BOOL)multiple directories:(BOOL)directories {
    StandInReply* reply = keep([[[StandInReply alloc] init] autorelease]);
    id<WKUIDelegate> delegate = standIn_->ui_delegate;
    if (![delegate respondsToSelector:@selector(webView:
                                          runOpenPanelWithParameters:initiatedByFrame:completionHandler:)]) {
        [reply give:nil];
        return reply;
    }
    WKOpenPanelParameters* parameters = [[[StandInOpenPanelParameters alloc] initWithMultiple:multiple
                                                                                  directories:directories] autorelease];
    [delegate webView:self
        runOpenPanelWithParameters:parameters
                  initiatedByFrame:[self standInAskingFrame]
                 completionHandler:^(NSArray* urls) {
                   [reply give:urls];
                 }];
    return reply;
}

- (StandInDownload*)standInFollowLink:(NSString*)address
                    downloadAttribute:(BOOL)download_attribute
                             response:(NSURLResponse*)response
                                bytes:(NSData*)bytes
                    suggestedFilename:(NSString*)suggested
                              failing:(NSError*)failure {
    return [self standInFollowLink:address
                 downloadAttribute:download_attribute
                          response:response
                             bytes:bytes
                 suggestedFilename:suggested
                           failing:failure
                           endless:NO];
}

- (StandInDownload*)standInFollowDownloadLinkThatKeepsRunning:(NSString*)address
                                                   bytesSoFar:(NSData*)bytes
                                            suggestedFilename:(NSString*)suggested {
    return [self standInFollowLink:address
                 downloadAttribute:YES
                          response:[[[NSURLResponse alloc] initWithURL:[NSURL URLWithString:address]
                                                              MIMEType:@"application/octet-stream"
                                                 expectedContentLength:-1
                                                      textEncodingName:nil] autorelease]
                             bytes:bytes
                 suggestedFilename:suggested
                           failing:nil
                           endless:YES];
}

- (StandInDownload*)standInFollowLink:(NSString*)address
                    downloadAttribute:(BOOL)download_attribute
                             response:(NSURLResponse*)response
                                bytes:(NSData*)bytes
                    suggestedFilename:(NSString*)suggested
                              failing:(NSError*)failure
                              endless:(BOOL)endless {
    StandInDownload* record = keep([[[StandInDownload alloc] init] autorelease]);
    StandInDownloadState* state = [[[StandInDownloadState alloc] init] autorelease];
    state->request = [[NSURLRequest requestWithURL:[NSURL URLWithString:address]] retain];
    state->response = [response retain];
    state->bytes = [bytes copy];
    state->suggested = [suggested copy];
    state->failure = [failure retain];
    state->record = [record retain];
    state->view = self;
    state->endless = endless;
    WKDownload* download = [[[WKDownload alloc] initWithState:state] autorelease];
    id<WKNavigationDelegate> delegate = standIn_->navigation_delegate;

    // The action's policy, then, for a navigation, the response's.
    __block WKNavigationActionPolicy action_policy = WKNavigationActionPolicyAllow;
    __block NSUInteger action_calls = 0;
    WKNavigationAction* action = [[[StandInNavigationAction alloc] initWithRequest:state->request
                                                                          download:download_attribute
                                                                              type:WKNavigationTypeLinkActivated
                                                                            target:frame_info(YES)] autorelease];
    if ([delegate respondsToSelector:@selector(webView:decidePolicyForNavigationAction:decisionHandler:)]) {
        action_policy = static_cast<WKNavigationActionPolicy>(-1);
        [delegate webView:self
            decidePolicyForNavigationAction:action
                            decisionHandler:^(WKNavigationActionPolicy policy) {
                              check_once(record->misuse, ++action_calls, @"the action's decision handler");
                              action_policy = policy;
                            }];
    }
    if (action_policy == WKNavigationActionPolicyDownload) {
        record->policy = @"action";
        if ([delegate respondsToSelector:@selector(webView:navigationAction:didBecomeDownload:)]) {
            [delegate webView:self navigationAction:action didBecomeDownload:download];
        }
        [download standInStart];
        return record;
    }
    record->ended = YES;  // unless it becomes a download after all
    if (action_policy != WKNavigationActionPolicyAllow) {
        record->policy = action_policy == WKNavigationActionPolicyCancel ? @"cancelled" : @"undecided";
        return record;
    }
    __block WKNavigationResponsePolicy response_policy = WKNavigationResponsePolicyAllow;
    __block NSUInteger response_calls = 0;
    WKNavigationResponse* navigation_response =
        [[[StandInNavigationResponse alloc] initWithResponse:response] autorelease];
    if ([delegate respondsToSelector:@selector(webView:decidePolicyForNavigationResponse:decisionHandler:)]) {
        response_policy = static_cast<WKNavigationResponsePolicy>(-1);
        [delegate webView:self
            decidePolicyForNavigationResponse:navigation_response
                              decisionHandler:^(WKNavigationResponsePolicy policy) {
                                check_once(record->misuse, ++response_calls, @"the response's decision handler");
                                response_policy = policy;
                              }];
    }
    if (response_policy == WKNavigationResponsePolicyDownload) {
        record->ended = NO;
        record->policy = @"response";
        if ([delegate respondsToSelector:@selector(webView:navigationResponse:didBecomeDownload:)]) {
            [delegate webView:self navigationResponse:navigation_response didBecomeDownload:download];
        }
        [download standInStart];
        return record;
    }
    const NSInteger status = [response isKindOfClass:[NSHTTPURLResponse class]]
                                 ? [static_cast<NSHTTPURLResponse*>(response) statusCode]
                                 : 200;
    if (response_policy == WKNavigationResponsePolicyAllow && (status == 204 || status == 205)) {
        // An answer without content: the view stays on the page it shows.
        record->policy = @"no content";
    } else if (response_policy == WKNavigationResponsePolicyAllow) {
        record->policy = @"shown";
        [standIn_->loads addObject:address];
        [self standInCommit:address];
    } else {
        record->policy = response_policy == WKNavigationResponsePolicyCancel ? @"cancelled" : @"undecided";
    }
    return record;
}

// The navigation delegate's policy for `action`: -1 when it gave none, or
// when there is no delegate to ask, WKNavigationActionPolicyAllow.
- (NSInteger)standInPolicyFor:(WKNavigationAction*)action misuse:(NSMutableArray*)misuse {
    id<WKNavigationDelegate> delegate = standIn_->navigation_delegate;
    if (![delegate respondsToSelector:@selector(webView:decidePolicyForNavigationAction:decisionHandler:)]) {
        return WKNavigationActionPolicyAllow;
    }
    __block NSInteger policy = -1;
    __block NSUInteger calls = 0;
    [delegate webView:self
        decidePolicyForNavigationAction:action
                        decisionHandler:^(WKNavigationActionPolicy decided) {
                          check_once(misuse, ++calls, @"the action's decision handler");
                          policy = decided;
                        }];
    return policy;
}

// What the UI delegate answers when asked for a new window for `action`.
- (NSString*)standInNewWindowFor:(WKNavigationAction*)action {
    id<WKUIDelegate> delegate = standIn_->ui_delegate;
    SEL create = @selector(webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:);
    if (![delegate respondsToSelector:create]) return @"no new window";
    WKWebView* made = [delegate webView:self
         createWebViewWithConfiguration:[self configuration]
                    forNavigationAction:action
                         windowFeatures:[[[WKWindowFeatures alloc] init] autorelease]];
    return made != nil ? @"a new window" : @"no new window";
}

- (NSString*)standInNavigate:(NSString*)address frame:(StandInFrame)frame type:(WKNavigationType)type {
    NSMutableArray* misuse = [NSMutableArray array];
    WKFrameInfo* target = frame == StandInNewWindow ? nil : frame_info(frame == StandInMainFrame);
    WKNavigationAction* action =
        [[[StandInNavigationAction alloc] initWithRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:address]]
                                                 download:NO
                                                     type:type
                                                   target:target] autorelease];
    const NSInteger policy = [self standInPolicyFor:action misuse:misuse];
    if ([misuse count] != 0) return [misuse componentsJoinedByString:@"; "];
    if (policy == WKNavigationActionPolicyCancel) return @"cancelled";
    if (policy != WKNavigationActionPolicyAllow) return policy < 0 ? @"undecided" : @"download";
    if (frame == StandInNewWindow) return [self standInNewWindowFor:action];
    if (frame == StandInSubframe) return @"loaded in its frame";
    [standIn_->loads addObject:address];
    [self standInCommit:address];
    return @"loaded";
}

- (NSString*)standInOpenWindow:(NSString*)address gesture:(BOOL)gesture {
    // WebKit's pop-up rule: without a gesture, only a configuration that
    // lets windows open automatically hands the request over.
    if (!gesture && ![[standIn_->configuration preferences] javaScriptCanOpenWindowsAutomatically]) return @"blocked";
    WKNavigationAction* action =
        [[[StandInNavigationAction alloc] initWithRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:address]]
                                                 download:NO
                                                     type:WKNavigationTypeOther
                                                   target:nil] autorelease];
    return [self standInNewWindowFor:action];
}

- (void)standInFailNavigation:(NSString*)address provisional:(BOOL)provisional error:(NSError*)error {
    NSMutableDictionary* info = [NSMutableDictionary dictionaryWithDictionary:[error userInfo]];
    [info setObject:[NSURL URLWithString:address] forKey:NSURLErrorFailingURLErrorKey];
    [info setObject:address forKey:NSURLErrorFailingURLStringErrorKey];
    NSError* failure = [NSError errorWithDomain:[error domain] code:[error code] userInfo:info];
    id<WKNavigationDelegate> delegate = standIn_->navigation_delegate;
    WKNavigation* navigation = [[[WKNavigation alloc] init] autorelease];
    if (provisional && [delegate respondsToSelector:@selector(webView:didFailProvisionalNavigation:withError:)]) {
        [delegate webView:self didFailProvisionalNavigation:navigation withError:failure];
    } else if (!provisional && [delegate respondsToSelector:@selector(webView:didFailNavigation:withError:)]) {
        [delegate webView:self didFailNavigation:navigation withError:failure];
    }
}

- (void)standInTerminateWebContentProcess {
    id<WKNavigationDelegate> delegate = standIn_->navigation_delegate;
    if ([delegate respondsToSelector:@selector(webViewWebContentProcessDidTerminate:)]) {
        [delegate webViewWebContentProcessDidTerminate:self];
    }
}

- (void)standInFinishNavigation {
    [self standInCommit:[standIn_->loads lastObject]];
    id<WKNavigationDelegate> delegate = standIn_->navigation_delegate;
    if ([delegate respondsToSelector:@selector(webView:didFinishNavigation:)]) {
        [delegate webView:self didFinishNavigation:[[[WKNavigation alloc] init] autorelease]];
    }
}

@end
