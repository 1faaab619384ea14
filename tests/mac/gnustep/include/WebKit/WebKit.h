// The part of WebKit's interface the Cocoa backend uses, declared for the
// GNUstep check, which has no WebKit. Found by the same name as Apple's
// umbrella header; like Apple's it brings AppKit (and with it Foundation)
// in. Written from Apple's documentation: types, nullability and the first
// macOS version of every declaration, which apple_declarations.txt lists
// and a test of the check compares with what clang reads here.
//
// The stand-in web view behind it (web_view_stand_in.mm) loads nothing: it
// records what it is asked to load, answers app-scheme requests through the
// configured scheme handler the way WebKit calls one, and calls its UI and
// navigation delegates as WebKit does when a test asks it to (a dialog, a
// file input, a download, the web content process ending), with WebKit's
// documented rules (see web_view_stand_in.h). Only a Mac can confirm the
// real classes behave as the backend expects.
#pragma once

#import <AppKit/AppKit.h>

#include "apple_availability.h"

NS_ASSUME_NONNULL_BEGIN

@class WKWebView;
@class WKWebViewConfiguration;
@class WKDownload;

ORVANE_MACOS(10.10)
@interface WKNavigation : NSObject
@end

ORVANE_MACOS(10.11)
@interface WKSecurityOrigin : NSObject
@property(nonatomic, readonly, copy) NSString* protocol;
@property(nonatomic, readonly, copy) NSString* host;
// 0 for the protocol's default port.
@property(nonatomic, readonly) NSInteger port;
@end

ORVANE_MACOS(10.10)
@interface WKFrameInfo : NSObject <NSCopying>
@property(nonatomic, readonly, getter=isMainFrame) BOOL mainFrame;
// A property (readonly) in Apple's interface; its getter here, as an
// attribute after a property's name would sit on its type.
- (WKSecurityOrigin*)securityOrigin ORVANE_MACOS(10.11);
@end

ORVANE_MACOS(10.12)
@interface WKOpenPanelParameters : NSObject
@property(nonatomic, readonly) BOOL allowsMultipleSelection;
@property(nonatomic, readonly) BOOL allowsDirectories ORVANE_MACOS(10.13.4);
@end

typedef NS_ENUM(NSInteger, WKNavigationActionPolicy) {
    WKNavigationActionPolicyCancel = 0,
    WKNavigationActionPolicyAllow = 1,
    WKNavigationActionPolicyDownload ORVANE_MACOS(11.3) = 2,
} ORVANE_MACOS(10.10);

typedef NS_ENUM(NSInteger, WKNavigationResponsePolicy) {
    WKNavigationResponsePolicyCancel = 0,
    WKNavigationResponsePolicyAllow = 1,
    WKNavigationResponsePolicyDownload ORVANE_MACOS(11.3) = 2,
} ORVANE_MACOS(10.10);

typedef NS_ENUM(NSInteger, WKNavigationType) {
    WKNavigationTypeLinkActivated = 0,
    WKNavigationTypeFormSubmitted = 1,
    WKNavigationTypeBackForward = 2,
    WKNavigationTypeReload = 3,
    WKNavigationTypeFormResubmitted = 4,
    WKNavigationTypeOther = -1,
} ORVANE_MACOS(10.10);

ORVANE_MACOS(10.10)
@interface WKNavigationAction : NSObject
@property(nonatomic, readonly) NSURLRequest* request;
@property(nonatomic, readonly) BOOL shouldPerformDownload ORVANE_MACOS(11.3);
@property(nonatomic, readonly) WKNavigationType navigationType;
// nil for a navigation that asks for a new window.
@property(nullable, nonatomic, readonly, copy) WKFrameInfo* targetFrame;
@end

ORVANE_MACOS(10.10)
@interface WKWindowFeatures : NSObject
@end

ORVANE_MACOS(10.10)
@interface WKNavigationResponse : NSObject
@property(nonatomic, readonly, getter=isForMainFrame) BOOL forMainFrame;
@property(nonatomic, readonly, copy) NSURLResponse* response;
@property(nonatomic, readonly) BOOL canShowMIMEType;
@end

ORVANE_MACOS(10.13)
@protocol WKURLSchemeTask <NSObject>
@property(nonatomic, readonly, copy) NSURLRequest* request;
// Each of these raises NSInternalInconsistencyException when the task has
// already ended (finished or failed) or was stopped; didReceiveData: and
// didFinish also when no response came first, didReceiveResponse: when
// data has come already.
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
@end

ORVANE_MACOS(10.13)
@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
@end

ORVANE_MACOS(10.10)
@protocol WKUIDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler;
- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler;
- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(nullable NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* _Nullable result))completionHandler;
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* _Nullable URLs))completionHandler ORVANE_MACOS(10.12);
- (nullable WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures;
@end

ORVANE_MACOS(10.10)
@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler;
- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(null_unspecified WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView didCommitNavigation:(null_unspecified WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView didFinishNavigation:(null_unspecified WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(null_unspecified WKNavigation*)navigation
                       withError:(NSError*)error;
- (void)webView:(WKWebView*)webView
    didFailNavigation:(null_unspecified WKNavigation*)navigation
            withError:(NSError*)error;
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView ORVANE_MACOS(10.11);
- (void)webView:(WKWebView*)webView
     navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download ORVANE_MACOS(11.3);
- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download ORVANE_MACOS(11.3);
@end

ORVANE_MACOS(11.3)
@protocol WKDownloadDelegate <NSObject>
@required
- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* _Nullable destination))completionHandler;
@optional
- (void)downloadDidFinish:(WKDownload*)download;
- (void)download:(WKDownload*)download didFailWithError:(NSError*)error resumeData:(nullable NSData*)resumeData;
@end

@class StandInDownloadState;
ORVANE_MACOS(12.0)
@interface WKDownload : NSObject <NSProgressReporting> {
    StandInDownloadState* _Nullable standIn_;  // the stand-in's own: web_view_stand_in.mm
}
@property(nonatomic, readonly, nullable) NSURLRequest* originalRequest;
- (void)cancel:(void (^_Nullable)(NSData* _Nullable resumeData))completionHandler;
@property(nonatomic, readonly, weak) WKWebView* webView;
@property(nonatomic, weak) id<WKDownloadDelegate> delegate;
@end

ORVANE_MACOS(10.10)
@interface WKPreferences : NSObject <NSSecureCoding> {
    BOOL windows_automatically_;  // the stand-in's
}
// YES by default on macOS: a page's window.open() reaches the UI delegate
// with or without a user gesture. NO: only one with a user gesture does.
@property(nonatomic) BOOL javaScriptCanOpenWindowsAutomatically;
@end

ORVANE_MACOS(10.10)
@interface WKWebViewConfiguration : NSObject <NSSecureCoding, NSCopying> {
    NSMutableDictionary* _Nullable handlers_;  // the stand-in's, by scheme in lower case
    WKPreferences* preferences_;               // the stand-in's
}
@property(nonatomic, strong) WKPreferences* preferences;
// Raises NSInvalidArgumentException for a scheme WebKit handles itself
// (+[WKWebView handlesURLScheme:]), for a name that is not a URL scheme
// (a letter, then letters, digits, "+", "-" or "."), and for a scheme that
// already has a handler on this configuration, in any case of letters.
- (void)setURLSchemeHandler:(nullable id<WKURLSchemeHandler>)urlSchemeHandler
               forURLScheme:(NSString*)urlScheme ORVANE_MACOS(10.13);
- (nullable id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)urlScheme ORVANE_MACOS(10.13);
@end

@class StandInWebViewState;
ORVANE_MACOS(10.10)
@interface WKWebView : NSView {
    StandInWebViewState* _Nullable standIn_;  // the stand-in's own: web_view_stand_in.mm
}
+ (BOOL)handlesURLScheme:(NSString*)urlScheme ORVANE_MACOS(10.13);
- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration;
@property(nonatomic, readonly, copy) WKWebViewConfiguration* configuration;
@property(nullable, nonatomic, weak) id<WKNavigationDelegate> navigationDelegate;
@property(nullable, nonatomic, weak) id<WKUIDelegate> UIDelegate;
// The address of the page the view shows: nil until a navigation has
// committed.
@property(nullable, nonatomic, readonly, copy) NSURL* URL;
- (nullable WKNavigation*)loadRequest:(NSURLRequest*)request;
// nil, doing nothing, when no page has committed.
- (nullable WKNavigation*)reload;
- (void)stopLoading;
@end

NS_ASSUME_NONNULL_END
