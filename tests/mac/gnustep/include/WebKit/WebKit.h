// The part of WebKit's interface the Cocoa backend uses, declared for the
// GNUstep check, which has no WebKit. The stand-in web view behind it
// (web_view_stand_in.mm) loads nothing: it records what it is asked to load
// and answers app-scheme requests through the configured scheme handler the
// way WebKit calls one. Only a Mac can confirm the real classes behave as
// the backend expects.
#pragma once

#import <AppKit/AppKit.h>

@class WKWebView;

@interface WKNavigation : NSObject
@end

@protocol WKURLSchemeTask <NSObject>
- (NSURLRequest*)request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
@end

@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
@end

@interface WKWebViewConfiguration : NSObject <NSCopying> {
    NSMutableDictionary* handlers_;
}
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)handler forURLScheme:(NSString*)scheme;
- (id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)scheme;
@end

@interface WKWebView : NSView {
    WKWebViewConfiguration* configuration_;
    NSMutableArray* loads_;
    NSMutableArray* answers_;
}
- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration;
- (WKWebViewConfiguration*)configuration;
- (WKNavigation*)loadRequest:(NSURLRequest*)request;
@end
