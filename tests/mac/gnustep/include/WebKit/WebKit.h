// The part of WebKit's interface the Cocoa backend uses, declared for the
// GNUstep check, which has no WebKit. Written from Apple's documentation:
// types, nullability and the first macOS version of every declaration, which
// tests/mac/gnustep/apple_declarations.txt lists and a test of the check
// compares with what clang reads here.
//
// The stand-in web view behind it (web_view_stand_in.mm) loads nothing: it
// records what it is asked to load and answers app-scheme requests through
// the configured scheme handler the way WebKit calls one, with WebKit's
// documented rules (see web_view_stand_in.h). Only a Mac can confirm the real
// classes behave as the backend expects.
#pragma once

#import <AppKit/AppKit.h>

#include "apple_availability.h"

NS_ASSUME_NONNULL_BEGIN

@class WKWebView;

ORVANE_MACOS(10.10)
@interface WKNavigation : NSObject
@end

ORVANE_MACOS(10.13)
@protocol WKURLSchemeTask <NSObject>
@property (nonatomic, readonly, copy) NSURLRequest* request;
// Each of these raises NSInternalInconsistencyException when the task has
// already ended (finished or failed) or was stopped; didReceiveData: and
// didFinish also when no response came first.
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
@interface WKWebViewConfiguration : NSObject <NSCopying> {
    NSMutableDictionary* _Nullable handlers_;  // the stand-in's, by scheme
}
// Raises NSInvalidArgumentException for a scheme WebKit handles itself
// (+[WKWebView handlesURLScheme:]), for a name that is not a URL scheme
// (a letter, then letters, digits, "+", "-" or "."), and for a scheme that
// already has a handler on this configuration.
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
@property (nonatomic, readonly, copy) WKWebViewConfiguration* configuration;
- (nullable WKNavigation*)loadRequest:(NSURLRequest*)request;
- (void)stopLoading;
@end

NS_ASSUME_NONNULL_END
