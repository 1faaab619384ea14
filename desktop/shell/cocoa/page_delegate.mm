#include "shell/cocoa/page_delegate.hpp"

#import <AppKit/AppKit.h>
#import <CoreServices/CoreServices.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <Block.h>

#include <cerrno>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

#include "shell/backend.hpp"
#include "shell/cocoa/utf8.hpp"
#include "shell/cocoa/window.hpp"
#include "shell/download_name.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/shell.hpp"

namespace {

NSString* text(std::string_view value) {
    return [[[NSString alloc] initWithBytes:value.data() length:value.size()
                                   encoding:NSUTF8StringEncoding] autorelease];
}

using orvane::shell::cocoa::utf8;

NSValue* key_of(id object) { return [NSValue valueWithNonretainedObject:object]; }

// Whether the response says it is to be saved rather than shown:
// "Content-Disposition: attachment", with or without parameters.
bool is_attachment(NSURLResponse* response) {
    if (![response isKindOfClass:[NSHTTPURLResponse class]]) return false;
    NSDictionary* headers = [static_cast<NSHTTPURLResponse*>(response) allHeaderFields];
    for (NSString* name in headers) {
        if ([name caseInsensitiveCompare:@"Content-Disposition"] != NSOrderedSame) continue;
        NSString* value =
            [[headers objectForKey:name] stringByTrimmingCharactersInSet:[NSCharacterSet whitespaceCharacterSet]];
        NSString* kind = [[[value componentsSeparatedByString:@";"] objectAtIndex:0]
            stringByTrimmingCharactersInSet:[NSCharacterSet whitespaceCharacterSet]];
        return [kind caseInsensitiveCompare:@"attachment"] == NSOrderedSame;
    }
    return false;
}

// Why a download failed, as the error says. The system refuses the Downloads
// folder with EPERM (at the top or beneath it) when the user has not allowed
// the app there; the reason then says where the user allows it.
std::string failure_reason(NSError* error) {
    std::string reason = utf8([error localizedDescription]);
    for (NSError* cause = error; cause != nil; cause = [[cause userInfo] objectForKey:NSUnderlyingErrorKey]) {
        if ([[cause domain] isEqualToString:NSPOSIXErrorDomain] && [cause code] == EPERM) {
            return reason + " (allow the app the Downloads folder in System Settings \u25B8 Privacy & Security "
                            "\u25B8 Files and Folders)";
        }
    }
    return reason;
}

// The user's Downloads folder, made when it is not there (WebKit writes
// only into a folder that exists), or "" when the system names none; fails
// when it cannot be made.
std::expected<std::string, std::string> downloads_folder() {
    NSFileManager* files = [NSFileManager defaultManager];
    NSArray* found = [files URLsForDirectory:NSDownloadsDirectory inDomains:NSUserDomainMask];
    NSURL* folder = [found count] != 0 ? [found objectAtIndex:0] : nil;
    if (folder == nil || ![folder isFileURL]) return std::string();
    NSError* error = nil;
    if (![files createDirectoryAtPath:[folder path] withIntermediateDirectories:YES attributes:nil error:&error]) {
        return std::unexpected("cannot make the Downloads folder " + utf8([folder path]) + ": " +
                               failure_reason(error));
    }
    return utf8([folder path]);
}

// Whether a response is an answer without content (204 No Content, 205
// Reset Content), which leaves the page as it is and is never saved.
bool has_no_content(NSURLResponse* response) {
    if (![response isKindOfClass:[NSHTTPURLResponse class]]) return false;
    const NSInteger status = [static_cast<NSHTTPURLResponse*>(response) statusCode];
    return status == 204 || status == 205;
}

// The host of the frame's origin, when the frame is not the main frame and
// its origin is not the main frame's (nil otherwise): a dialog or a file
// chooser it asks for says who asks, as Apple's WKUIDelegate advises. A
// host-less origin (file:, data:) is named by its scheme.
NSString* foreign_host(WKWebView* view, WKFrameInfo* frame) {
    if (frame == nil || [frame isMainFrame]) return nil;
    WKSecurityOrigin* origin = [frame securityOrigin];
    std::string address = utf8([origin protocol]) + "://" + utf8([origin host]);
    if ([origin port] != 0) address += ":" + std::to_string([origin port]);
    const auto asking = orvane::shell::url_origin(address + "/");
    const auto page = orvane::shell::url_origin(utf8([[view URL] absoluteString]));
    if (asking && page && *asking == *page) return nil;
    return [[origin host] length] != 0 ? [origin host] : [origin protocol];
}

// A Launch Services key or value, as the NSString it is toll-free bridged
// to: through a bridged cast, which has the form of a C cast and no C++
// counterpart.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wold-style-cast"
NSString* ns(CFStringRef value) { return (__bridge NSString*)value; }
#pragma clang diagnostic pop

// Marks the file a download saved at `path` as downloaded from the web, as a
// browser's downloads are, so that Gatekeeper checks it before it first
// opens: its quarantine properties say so, with the address it came from
// (`data`) and the page that started it (`origin`), either left out when
// unknown. A file that cannot be marked (a volume without them) stays as
// saved, with a line on standard error.
void quarantine(NSString* path, NSURL* data, NSURL* origin) {
    NSMutableDictionary* properties = [NSMutableDictionary dictionary];
    [properties setObject:ns(kLSQuarantineTypeWebDownload) forKey:ns(kLSQuarantineTypeKey)];
    if (data != nil) [properties setObject:data forKey:ns(kLSQuarantineDataURLKey)];
    if (origin != nil) [properties setObject:origin forKey:ns(kLSQuarantineOriginURLKey)];
    NSError* error = nil;
    if (![[NSURL fileURLWithPath:path isDirectory:NO] setResourceValue:properties
                                                                forKey:NSURLQuarantinePropertiesKey
                                                                 error:&error]) {
        std::fprintf(stderr, "Orvane: could not mark %s as downloaded: %s\n", utf8(path).c_str(),
                     utf8([error localizedDescription]).c_str());
    }
}

}  // namespace

// A page's completion handler, called once: with the answer the sheet gave
// or, should the view go first, with none.
@interface OrvanePendingAnswer : NSObject {
@public
    WKWebView* view;                                    // not retained: answered before the view goes
    void (^reply)(NSModalResponse response, id value);  // copied; nil once called
}
- (void)give:(NSModalResponse)response value:(id)value;
@end

@implementation OrvanePendingAnswer
- (void)give:(NSModalResponse)response value:(id)value {
    if (reply == nil) return;
    void (^once)(NSModalResponse, id) = reply;
    reply = nil;
    once(response, value);
    Block_release(once);
}
- (void)dealloc {
    if (reply != nil) Block_release(reply);
    [super dealloc];
}
@end

// A download from the moment it has a destination until WebKit says it
// finished or failed.
@interface OrvaneDownloadEntry : NSObject {
@public
    NSString* path;  // where it is written; nil: refused, and told so
    NSURL* data;     // the address it comes from, or nil
    NSURL* origin;   // the page it was started from, or nil
}
@end

@implementation OrvaneDownloadEntry
- (void)dealloc {
    [path release];
    [data release];
    [origin release];
    [super dealloc];
}
@end

@implementation OrvanePageDelegate

- (instancetype)init {
    if ((self = [super init]) != nil) {
        pending_ = [[NSMutableArray alloc] init];
        reloads_ = new std::unordered_map<const void*, orvane::shell::CrashReload>;
        downloads_ = [[NSMutableDictionary alloc] init];
        own_loads_ = [[NSMutableDictionary alloc] init];
        allowances_ = new std::unordered_map<const void*, orvane::shell::DownloadAllowance>;
        failure_alerts_ = [[NSMutableDictionary alloc] init];
    }
    return self;
}

- (void)dealloc {
    for (OrvanePendingAnswer* answer in pending_) [answer give:NSModalResponseCancel value:nil];
    [pending_ release];
    delete reloads_;
    [downloads_ release];
    [own_loads_ release];
    delete allowances_;
    [failure_alerts_ release];
    [super dealloc];
}

- (void)viewWillGo:(WKWebView*)view {
    for (OrvanePendingAnswer* answer in [[pending_ copy] autorelease]) {
        if (answer->view != view) continue;
        [[answer retain] autorelease];
        [pending_ removeObjectIdenticalTo:answer];
        [answer give:NSModalResponseCancel value:nil];
    }
    reloads_->erase(view);
    allowances_->erase(view);
    [own_loads_ removeObjectForKey:key_of(view)];
}

- (void)setHost:(orvane::shell::cocoa::PageHost*)host {
    host_ = host;
}

- (void)load:(NSURL*)address into:(WKWebView*)view {
    if (address == nil) return;
    [own_loads_ setObject:[address absoluteString] forKey:key_of(view)];
    // What the shell loads may become a download of the user's.
    (*allowances_)[view].gesture_to(utf8([address absoluteString]));
    [view loadRequest:[NSURLRequest requestWithURL:address]];
}

// Whether the navigation to `url` is the shell's own load that the view was
// asked for last; it is forgotten then, so it counts once.
- (BOOL)takeOwnLoad:(NSString*)url of:(WKWebView*)view {
    NSValue* key = key_of(view);
    if (url == nil || ![[own_loads_ objectForKey:key] isEqualToString:url]) return NO;
    [own_loads_ removeObjectForKey:key];
    return YES;
}

- (void)reload:(WKWebView*)view {
    const std::string home = host_ != nullptr ? host_->home_of(view) : std::string();
    NSURL* home_url = home.empty() ? nil : [NSURL URLWithString:text(home)];
    if (orvane::shell::decide_reload(utf8([[view URL] absoluteString]), home) ==
        orvane::shell::ReloadAction::LoadHome) {
        [self load:home_url into:view];
        return;
    }
    // A view that never committed a page has nothing to reload.
    if ([view reload] == nil) [self load:home_url into:view];
}

// Keeps `reply` until it is called, for the view's page.
- (OrvanePendingAnswer*)pendingFor:(WKWebView*)view reply:(void (^)(NSModalResponse, id))reply {
    OrvanePendingAnswer* answer = [[[OrvanePendingAnswer alloc] init] autorelease];
    answer->view = view;
    answer->reply = Block_copy(reply);
    [pending_ addObject:answer];
    return answer;
}

// Ends `answer` with the sheet's response and `value` of the sheet.
- (void)finish:(OrvanePendingAnswer*)answer response:(NSModalResponse)response value:(id)value {
    if (![pending_ containsObject:answer]) return;  // answered as its view went
    [[answer retain] autorelease];
    [pending_ removeObjectIdenticalTo:answer];
    [answer give:response value:value];
}

// Shows `alert` as a sheet on the view's window and hands its answer, and
// the text of its accessory field if it has one, to `answer`; no window
// gives no answer at once.
- (void)show:(NSAlert*)alert for:(WKWebView*)view answer:(OrvanePendingAnswer*)answer {
    NSWindow* window = [view window];
    if (window == nil) {
        [self finish:answer response:NSModalResponseCancel value:nil];
        return;
    }
    // Kept for the sheet's handler, which may come after everything else
    // let them go (a block holds nothing on every runtime).
    [self retain];
    [alert retain];
    [answer retain];
    [alert beginSheetModalForWindow:window
                  completionHandler:^(NSModalResponse response) {
                    id field = [alert accessoryView];
                    NSString* typed = [field isKindOfClass:[NSTextField class]] ? [field stringValue] : nil;
                    [self finish:answer response:response value:typed];
                    [answer release];
                    [alert release];
                    [self release];
                  }];
}

// A dialog's alert: the page's message, or, from a frame of another
// origin, that origin's host first and the message below it.
- (NSAlert*)alertWithMessage:(NSString*)message buttons:(NSArray*)buttons from:(WKFrameInfo*)frame of:(WKWebView*)view {
    NSAlert* alert = [[[NSAlert alloc] init] autorelease];
    if (NSString* host = foreign_host(view, frame)) {
        [alert setMessageText:[NSString stringWithFormat:@"%@ says:", host]];
        [alert setInformativeText:message];
    } else {
        [alert setMessageText:message];
    }
    for (NSString* title in buttons) [alert addButtonWithTitle:title];
    return alert;
}

// WKUIDelegate

// A new window (window.open, or a target the policy let through): never
// made. A request the user started for an http, https or mailto address
// goes to the user's default program instead, once for each gesture. With
// windows not opening automatically (new_web_view), WebKit asks only for a
// window.open() inside a user gesture, whose navigation type is "other":
// each request here is the user's.
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures {
    (void)configuration;
    (void)windowFeatures;
    const auto decision = [self decide:navigationAction
                                    in:webView
                                target:orvane::shell::NavigationTarget::NewWindow
                               gesture:YES];
    NSWindow* window = [webView window];
    const bool gesture_left =
        ![window isKindOfClass:[OrvaneWindow class]] || [static_cast<OrvaneWindow*>(window) takeUserGesture];
    if (decision != orvane::shell::NavigationDecision::OpenOutside || gesture_left) {
        [self follow:decision of:navigationAction in:webView];
    }
    return nil;
}

- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler {
    OrvanePendingAnswer* answer = [self pendingFor:webView
                                             reply:^(NSModalResponse, id) {
                                               completionHandler();
                                             }];
    [self show:[self alertWithMessage:message buttons:[NSArray arrayWithObject:@"OK"] from:frame of:webView]
           for:webView
        answer:answer];
}

- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler {
    OrvanePendingAnswer* answer = [self pendingFor:webView
                                             reply:^(NSModalResponse response, id) {
                                               completionHandler(response == NSAlertFirstButtonReturn);
                                             }];
    [self show:[self alertWithMessage:message
                              buttons:[NSArray arrayWithObjects:@"OK", @"Cancel", nil]
                                 from:frame
                                   of:webView]
           for:webView
        answer:answer];
}

- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* result))completionHandler {
    OrvanePendingAnswer* answer =
        [self pendingFor:webView
                   reply:^(NSModalResponse response, id typed) {
                     completionHandler(response == NSAlertFirstButtonReturn ? (typed != nil ? typed : @"") : nil);
                   }];
    NSAlert* alert = [self alertWithMessage:prompt
                                    buttons:[NSArray arrayWithObjects:@"OK", @"Cancel", nil]
                                       from:frame
                                         of:webView];
    NSTextField* field = [[[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 300, 24)] autorelease];
    [field setStringValue:defaultText != nil ? defaultText : @""];
    [alert setAccessoryView:field];
    // The user types the answer at once, rather than first clicking the
    // field.
    [[alert window] setInitialFirstResponder:field];
    [self show:alert for:webView answer:answer];
}

- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* URLs))completionHandler {
    OrvanePendingAnswer* answer = [self pendingFor:webView
                                             reply:^(NSModalResponse, id urls) {
                                               completionHandler(urls);
                                             }];
    NSWindow* window = [webView window];
    if (window == nil) {
        [self finish:answer response:NSModalResponseCancel value:nil];
        return;
    }
    NSOpenPanel* panel = [NSOpenPanel openPanel];
    // A folder input (webkitdirectory) chooses folders only.
    [panel setCanChooseFiles:![parameters allowsDirectories]];
    [panel setCanChooseDirectories:[parameters allowsDirectories]];
    [panel setAllowsMultipleSelection:[parameters allowsMultipleSelection]];
    NSString* host = foreign_host(webView, frame);
    [panel setMessage:host == nil
                          ? @""
                          : [NSString stringWithFormat:@"%@ asks for %@", host,
                                                       [parameters allowsDirectories] ? @"a folder" : @"a file"]];
    [self retain];
    [panel retain];
    [answer retain];
    [panel beginSheetModalForWindow:window
                  completionHandler:^(NSModalResponse response) {
                    const bool chosen = response == NSModalResponseOK && [[panel URLs] count] != 0;
                    [self finish:answer response:response value:chosen ? [panel URLs] : nil];
                    [answer release];
                    [panel release];
                    [self release];
                  }];
}

// WKNavigationDelegate

// The shell's policy for `action` in the view, aimed at `target`.
- (orvane::shell::NavigationDecision)decide:(WKNavigationAction*)action
                                         in:(WKWebView*)view
                                     target:(orvane::shell::NavigationTarget)target {
    const WKNavigationType type = [action navigationType];
    // WebKit says no more of the user's part than this: a link clicked, a
    // form sent.
    return [self decide:action
                     in:view
                 target:target
                gesture:type == WKNavigationTypeLinkActivated || type == WKNavigationTypeFormSubmitted];
}

// The same, with what is known of the user's part.
- (orvane::shell::NavigationDecision)decide:(WKNavigationAction*)action
                                         in:(WKWebView*)view
                                     target:(orvane::shell::NavigationTarget)target
                                    gesture:(BOOL)gesture {
    using namespace orvane::shell;
    NSString* address = [[[action request] URL] absoluteString];
    const std::string url = utf8(address);
    const std::string source = utf8([[view URL] absoluteString]);
    const std::string home = host_ != nullptr ? host_->home_of(view) : std::string();
    const WKNavigationType type = [action navigationType];
    NavigationCause cause = NavigationCause::Page;
    if (gesture) (*allowances_)[view].gesture_to(url);
    if ([self takeOwnLoad:address of:view]) {
        cause = NavigationCause::Shell;
    } else if (type == WKNavigationTypeBackForward || type == WKNavigationTypeReload ||
               type == WKNavigationTypeFormResubmitted) {
        cause = NavigationCause::History;
    }
    return decide_navigation({
        .url = url,
        .source = source,
        .home = home,
        .target = target,
        .cause = cause,
        .user_gesture = gesture == YES,
        .download = [action shouldPerformDownload] != NO,
    });
}

// Does what `decision` asks beyond going ahead or not: the address handed to
// the user's default program, or the window's reload asked for.
- (void)follow:(orvane::shell::NavigationDecision)decision of:(WKNavigationAction*)action in:(WKWebView*)view {
    using orvane::shell::NavigationDecision;
    if (decision == NavigationDecision::OpenOutside) {
        const std::string url = utf8([[[action request] URL] absoluteString]);
        if (auto opened = orvane::shell::open_outside(url); !opened) {
            std::fprintf(stderr, "Orvane: could not open %s: %s\n", url.c_str(), opened.error().c_str());
        }
    } else if (decision == NavigationDecision::Reload) {
        // Out of WebKit's call: the reload loads into the view.
        [self performSelector:@selector(reloadAskedBy:) withObject:view afterDelay:0];
    }
}

- (void)reloadAskedBy:(WKWebView*)view {
    if (host_ != nullptr) host_->reload_asked(view);
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
    using orvane::shell::NavigationDecision;
    using orvane::shell::NavigationTarget;
    WKFrameInfo* frame = [navigationAction targetFrame];
    const NavigationTarget target = frame == nil          ? NavigationTarget::NewWindow
                                    : [frame isMainFrame] ? NavigationTarget::MainFrame
                                                          : NavigationTarget::Subframe;
    const NavigationDecision decision = [self decide:navigationAction in:webView target:target];
    if (decision != NavigationDecision::Stay) {
        decisionHandler(WKNavigationActionPolicyCancel);
        [self follow:decision of:navigationAction in:webView];
        return;
    }
    decisionHandler([navigationAction shouldPerformDownload] ? WKNavigationActionPolicyDownload
                                                             : WKNavigationActionPolicyAllow);
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler {
    NSURLResponse* response = [navigationResponse response];
    const bool save = !has_no_content(response) && (![navigationResponse canShowMIMEType] || is_attachment(response));
    // A new page is about to take the main frame: its load may start a
    // download by itself.
    if (!save && [navigationResponse isForMainFrame]) (*allowances_)[webView].page_loaded();
    decisionHandler(save ? WKNavigationResponsePolicyDownload : WKNavigationResponsePolicyAllow);
}

- (void)webView:(WKWebView*)webView
     navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download {
    (void)webView;
    (void)navigationAction;
    [download setDelegate:self];
}

- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download {
    (void)webView;
    (void)navigationResponse;
    [download setDelegate:self];
}

- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
    if ((*reloads_)[webView].should_reload(orvane::shell::CrashReload::Clock::now())) {
        [self reload:webView];
        return;
    }
    // Never a blank window: the page that says the page stopped, whose
    // reload brings the window's home back.
    const std::string stopped = std::string(orvane::shell::APP_ORIGIN).append(orvane::shell::PAGE_STOPPED_PAGE);
    [self load:[NSURL URLWithString:text(stopped)] into:webView];
}

// A load of the view's main frame that failed for want of an answer (the
// URL loading system's errors), as opposed to one stopped, replaced,
// refused by the policy or turned into a download.
- (void)navigationOf:(WKWebView*)view failedWith:(NSError*)error {
    if (![[error domain] isEqualToString:NSURLErrorDomain] || [error code] == NSURLErrorCancelled) return;
    NSURL* failing = [[error userInfo] objectForKey:NSURLErrorFailingURLErrorKey];
    NSString* url =
        failing != nil ? [failing absoluteString] : [[error userInfo] objectForKey:NSURLErrorFailingURLStringErrorKey];
    if (url == nil) url = [[view URL] absoluteString];
    if (url != nil && host_ != nullptr) host_->load_failed(view, utf8(url));
}

// The main frame's load: asked for (the view's URL is the address asked
// for from here on), then committed or failed before it committed.
- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(WKNavigation*)navigation {
    (void)navigation;
    NSString* url = [[webView URL] absoluteString];
    if (host_ != nullptr)
        host_->main_load(webView, url != nil ? utf8(url) : std::string(), orvane::shell::LoadStage::Started);
}

- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation {
    (void)navigation;
    NSString* url = [[webView URL] absoluteString];
    if (host_ != nullptr)
        host_->main_load(webView, url != nil ? utf8(url) : std::string(), orvane::shell::LoadStage::Settled);
}

- (void)webView:(WKWebView*)webView didFailProvisionalNavigation:(WKNavigation*)navigation withError:(NSError*)error {
    (void)navigation;
    NSString* url = [[webView URL] absoluteString];
    if (host_ != nullptr)
        host_->main_load(webView, url != nil ? utf8(url) : std::string(), orvane::shell::LoadStage::Settled);
    [self navigationOf:webView failedWith:error];
}

- (void)webView:(WKWebView*)webView didFailNavigation:(WKNavigation*)navigation withError:(NSError*)error {
    (void)navigation;
    [self navigationOf:webView failedWith:error];
}

// WKDownloadDelegate

// Whether `path` is the destination of a download not yet finished or
// failed: WebKit creates the file only later, and fails should it be there
// by then. Compared without regard to case, as the Mac's file systems
// usually compare names.
- (BOOL)isDestinationInFlight:(NSString*)path {
    for (NSValue* key in downloads_) {
        NSString* taken = static_cast<OrvaneDownloadEntry*>([downloads_ objectForKey:key])->path;
        if (taken != nil && [taken caseInsensitiveCompare:path] == NSOrderedSame) return YES;
    }
    return NO;
}

- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* destination))completionHandler {
    const std::string suggested = utf8(suggestedFilename);
    const auto folder = downloads_folder();
    const auto destination =
        !folder ? folder : orvane::shell::download_destination(*folder, suggested, [self](const std::string& path) {
            NSString* candidate = text(path);
            return
                [[NSFileManager defaultManager] fileExistsAtPath:candidate] || [self isDestinationInFlight:candidate];
        });
    OrvaneDownloadEntry* entry = [[[OrvaneDownloadEntry alloc] init] autorelease];
    // Kept with no path when refused: told once, and a failure WebKit may
    // report for the download it then cancels is not told again.
    [downloads_ setObject:entry forKey:key_of(download)];
    // One the page started by itself beyond the one its load may start:
    // refused, told on standard error only.
    WKWebView* view = [download webView];
    const std::string address = utf8([[[download originalRequest] URL] absoluteString]);
    if (view != nil && !(*allowances_)[view].allow(address)) {
        constexpr int SHOWN = 200;  // a data: address can be long: its start says enough
        std::fprintf(stderr, "Orvane: refused a download the page started without the user: %.*s\n", SHOWN,
                     address.c_str());
        completionHandler(nil);
        return;
    }
    if (!destination) {
        [self tellDownloadFailedIn:[download webView]
                              name:orvane::shell::download_file_name(suggested)
                            reason:destination.error()];
        completionHandler(nil);
        return;
    }
    entry->path = [text(*destination) retain];
    entry->data = [([response URL] != nil ? [response URL] : [[download originalRequest] URL]) copy];
    entry->origin = [[[download webView] URL] copy];
    completionHandler([NSURL fileURLWithPath:entry->path isDirectory:NO]);
}

- (void)downloadDidFinish:(WKDownload*)download {
    NSValue* key = key_of(download);
    OrvaneDownloadEntry* entry = [downloads_ objectForKey:key];
    if (entry != nil && entry->path != nil) quarantine(entry->path, entry->data, entry->origin);
    [downloads_ removeObjectForKey:key];
}

- (NSArray*)runningDownloads {
    NSMutableArray* names = [NSMutableArray array];
    for (NSValue* key in downloads_) {
        NSString* path = static_cast<OrvaneDownloadEntry*>([downloads_ objectForKey:key])->path;
        if (path != nil) [names addObject:[path lastPathComponent]];
    }
    [names sortUsingSelector:@selector(compare:)];
    return names;
}

- (void)abandonDownloads {
    for (NSValue* key in [downloads_ allKeys]) {
        OrvaneDownloadEntry* entry = [downloads_ objectForKey:key];
        if (entry == nil || entry->path == nil) continue;
        // Without a path its failure is not told (as for a refused one).
        NSString* path = [entry->path autorelease];
        entry->path = nil;
        [static_cast<WKDownload*>([key nonretainedObjectValue]) cancel:nil];
        [[NSFileManager defaultManager] removeItemAtPath:path error:nullptr];
    }
}

- (void)download:(WKDownload*)download didFailWithError:(NSError*)error resumeData:(NSData*)resumeData {
    (void)resumeData;
    NSValue* key = key_of(download);
    OrvaneDownloadEntry* entry = [[[downloads_ objectForKey:key] retain] autorelease];
    [downloads_ removeObjectForKey:key];
    if (entry != nil && entry->path == nil) return;
    const std::string file_name =
        entry != nil ? utf8([entry->path lastPathComponent]) : orvane::shell::download_file_name("");
    [self tellDownloadFailedIn:[download webView] name:file_name reason:failure_reason(error)];
}

// Tells the user a download could not be saved: one alert sheet on the
// view's window, which later failures join ("3 downloads failed") while it
// shows; a line on standard error when the view has no window left.
- (void)tellDownloadFailedIn:(WKWebView*)view name:(const std::string&)name reason:(const std::string&)reason {
    const std::string message = orvane::shell::download_failed_text(name, reason);
    NSWindow* window = [view window];
    if (window == nil) {
        std::fprintf(stderr, "Orvane: %s\n", message.c_str());
        return;
    }
    NSValue* key = key_of(window);
    // The alert, and the count of failures it tells of.
    if (NSMutableArray* shown = [failure_alerts_ objectForKey:key]) {
        const long count = [[shown objectAtIndex:1] longValue] + 1;
        [shown replaceObjectAtIndex:1 withObject:[NSNumber numberWithLong:count]];
        NSAlert* alert = [shown objectAtIndex:0];
        [alert setMessageText:[NSString stringWithFormat:@"%ld downloads failed", count]];
        [alert setInformativeText:[@"The last: " stringByAppendingString:text(message)]];
        return;
    }
    NSAlert* alert = [[[NSAlert alloc] init] autorelease];
    [alert setMessageText:text(message)];
    [alert addButtonWithTitle:@"OK"];
    [failure_alerts_ setObject:[NSMutableArray arrayWithObjects:alert, [NSNumber numberWithLong:1], nil] forKey:key];
    [self retain];
    [alert beginSheetModalForWindow:window
                  completionHandler:^(NSModalResponse) {
                    [failure_alerts_ removeObjectForKey:key];
                    [self release];
                  }];
}

@end
