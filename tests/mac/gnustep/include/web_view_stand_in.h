// What the stand-in web view of the GNUstep check recorded, for the tests,
// and how a test makes it act as a page would.
//
// The stand-in follows WebKit's documented rules, so the suite catches code
// that would break them on a Mac:
// - setURLSchemeHandler:forURLScheme: raises NSInvalidArgumentException for
//   a scheme WebKit handles itself, an invalid scheme name, and a second
//   handler for the same scheme on one configuration, scheme names being
//   case-insensitive ("Orvane" and "orvane" are one);
// - WKWebViewConfiguration adopts NSSecureCoding as well as NSCopying;
// - loadRequest: returns before the scheme handler hears of the request:
//   the task starts from the run loop afterwards; a new loadRequest: stops
//   the tasks still running (the handler hears stopURLSchemeTask:);
// - a task raises NSInternalInconsistencyException when called after it has
//   ended or been stopped, with data or the finish before a response, or
//   with a response after data;
// - a completion or decision handler called a second time raises;
// - a download's file is written later, from the run loop, not inside the
//   completion handler that gives its destination, and the download fails
//   rather than replace a file that is at its destination by then (or write
//   into a folder that is not there);
// - -URL is nil, and -reload does nothing and answers nil, until a page has
//   committed;
// - an answer without content (204, 205) that the view is allowed to show
//   leaves the view where it was.
// Every such raise, and any exception that leaves the handler's
// webView:startURLSchemeTask:, is also written down in the record's misuse,
// so a test sees it even where something caught it. The delegates are not
// retained, as WebKit's are not.
#pragma once

#import <Foundation/Foundation.h>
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

// What a page got back from a dialog or a file chooser: how often its
// completion handler was called and with what (NSNull for an alert's, an
// NSNumber for a confirm's, an NSString or nil for a prompt's, an array of
// NSURL or nil for a file chooser's).
@interface StandInReply : NSObject {
@public
    NSUInteger calls;
    id value;
    NSMutableArray* misuse;
}
- (void)give:(id)answer;
@end

// How one link the page followed ended.
@interface StandInDownload : NSObject {
@public
    // "action" or "response": which policy made it a download; "shown":
    // the view shows it; "no content": a 204 or 205 left the view as it
    // was; "cancelled".
    NSString* policy;
    BOOL decided;        // the delegate gave a destination, or none
    BOOL cancelled;      // ... none
    NSURL* destination;  // where it was to be saved
    BOOL finished;       // saved there
    NSError* error;      // why it failed
    BOOL ended;          // the delegate has heard how the download ended, or it is none
    NSMutableArray* misuse;
}
@end

@interface WKWebView (StandIn)
// How many web views exist.
+ (NSUInteger)standInLiveViews;
// The URLs the view was asked to load, in order, with those it navigated
// to and shows.
- (NSArray*)standInLoads;
// The answers to those of them with a scheme handler, in order; each is
// there from loadRequest: on, and fills in once the task has started.
- (NSArray*)standInAnswers;
// How often reload was called.
- (NSUInteger)standInReloads;
// The mouse events the view received (mouseDown:, mouseUp:, mouseDragged:,
// scrollWheel:), in order: what the page would get.
- (NSArray*)standInMouseEvents;
@end

// Where a page's navigation would show its page.
typedef NS_ENUM(NSInteger, StandInFrame) {
    StandInMainFrame,
    StandInSubframe,
    StandInNewWindow,
};

// What a page does, as WebKit hands it to the view's delegates.
@interface WKWebView (StandInPage)
// The dialogs and file choosers below come from a frame inside the page
// showing `page` (its origin), or, for nil, from the main frame.
- (void)standInAskFromFrameAt:(NSString*)page;
// JavaScript's alert(), confirm() and prompt().
- (StandInReply*)standInRunAlert:(NSString*)message;
- (StandInReply*)standInRunConfirm:(NSString*)message;
- (StandInReply*)standInRunPrompt:(NSString*)prompt defaultText:(NSString*)text;
// A click on <input type=file>, with `multiple` and `webkitdirectory` as given.
- (StandInReply*)standInRunOpenPanelAllowingMultiple:(BOOL)multiple directories:(BOOL)directories;
// The page follows a link to `address` (with the download attribute, or
// not), which answers `response`; `bytes` are what a download saves, under
// `suggested` as the name the view suggests. A download fails with
// `failure` once it has a destination, when one is given. The navigation
// delegate decides the action's policy, then the response's; a download's
// delegate is asked for its destination before this returns, and the file
// is written, or the download fails, from the run loop afterwards (until
// the record has ended). A page the view shows is committed.
- (StandInDownload*)standInFollowLink:(NSString*)address
                    downloadAttribute:(BOOL)download_attribute
                             response:(NSURLResponse*)response
                                bytes:(NSData*)bytes
                    suggestedFilename:(NSString*)suggested
                              failing:(NSError*)failure;
// A link with the download attribute to `address`, which answers with
// `bytes` and then nothing more: the download stays under way, its
// `bytes` written at its destination, until -[WKDownload cancel:], which
// the delegate hears as a failure (NSURLErrorCancelled).
- (StandInDownload*)standInFollowDownloadLinkThatKeepsRunning:(NSString*)address
                                                   bytesSoFar:(NSData*)bytes
                                            suggestedFilename:(NSString*)suggested;
// The page asks to navigate to `address`, in the main frame, a frame inside
// the page, or a new window (a target=_blank link, a form with a target),
// started as `type` says (a link the user clicked, a form sent, a script:
// WKNavigationTypeOther). As WebKit does, the navigation delegate decides
// the policy first; a navigation allowed in the main frame is loaded and
// committed; one allowed into a new window asks the UI delegate for a web
// view. How it ended: "loaded", "loaded in its frame", "cancelled",
// "download", "a new window", "no new window" (the UI delegate gave none),
// or what the delegate did wrong.
- (NSString*)standInNavigate:(NSString*)address frame:(StandInFrame)frame type:(WKNavigationType)type;
// window.open(address) from a script, inside a user gesture (a click's
// handler) or not. As WebKit does, with the configuration's preferences
// not letting windows open automatically, one without a gesture goes
// nowhere ("blocked"); otherwise the UI delegate is asked for a new web view
// at once, with navigationType WKNavigationTypeOther either way: "a new
// window" or "no new window".
- (NSString*)standInOpenWindow:(NSString*)address gesture:(BOOL)gesture;
// The navigation to `address` failed, before it committed (`provisional`)
// or after, with `error` (WebKit adds the failing URL to its user info).
- (void)standInFailNavigation:(NSString*)address provisional:(BOOL)provisional error:(NSError*)error;
// The web content process ended (a crash, memory pressure).
- (void)standInTerminateWebContentProcess;
// The current navigation (the last load) committed and finished.
- (void)standInFinishNavigation;
@end
