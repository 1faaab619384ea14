// The stand-in web view keeps WebKit's documented rules, so that the suite
// fails for backend code that would break them on a Mac.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#import <objc/runtime.h>

#include "cocoa_support.hpp"
#include "web_view_stand_in.h"

// A scheme handler that keeps every task it is given and notes what WebKit
// told it.
@interface KeepingHandler : NSObject <WKURLSchemeHandler> {
@public
    NSMutableArray* started;
    NSMutableArray* stopped;
}
@end

@implementation KeepingHandler
- (instancetype)init {
    if ((self = [super init]) != nil) {
        started = [[NSMutableArray alloc] init];
        stopped = [[NSMutableArray alloc] init];
    }
    return self;
}
- (void)dealloc {
    [started release];
    [stopped release];
    [super dealloc];
}
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
    (void)webView;
    [started addObject:task];
}
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
    (void)webView;
    [stopped addObject:task];
}
@end

namespace orvane::shell {
namespace {

using namespace test_support;

// The name of the exception `call` raised, or "none".
std::string raised(const std::function<void()>& call) {
    @try {
        call();
    } @catch (NSException* exception) {
        return [[exception name] UTF8String];
    }
    return "none";
}

class WebKitStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        @autoreleasepool {
            [NSApplication sharedApplication];
            handler_ = [[KeepingHandler alloc] init];
            new_view();
        }
    }
    void TearDown() override {
        @autoreleasepool {
            [view_ release];
            [handler_ release];
        }
    }

    // Replaces the view with a new one whose configuration sends "kept:" to
    // the handler.
    void new_view() {
        WKWebViewConfiguration* configuration = [[[WKWebViewConfiguration alloc] init] autorelease];
        [configuration setURLSchemeHandler:handler_ forURLScheme:@"kept"];
        [view_ release];
        view_ = [[WKWebView alloc] initWithFrame:NSMakeRect(0, 0, 100, 100) configuration:configuration];
    }

    // Loads a "kept:" URL and returns its task once the handler has it.
    id<WKURLSchemeTask> started_task() {
        [view_ loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:@"kept://host/page"]]];
        const NSUInteger before = [handler_->started count];
        if (!spin_until([&] { return [handler_->started count] > before; })) return nil;
        return [handler_->started lastObject];
    }

    KeepingHandler* handler_ = nil;
    WKWebView* view_ = nil;
};

TEST_F(WebKitStandIn, RegistersOnlyValidSchemesWebKitLeavesToTheApp) {
    @autoreleasepool {
        struct Case {
            NSString* scheme;
            bool accepted;
        };
        const Case cases[] = {
            {@"orvane", true}, {@"x+y-z.1", true}, {@"http", false},       {@"https", false}, {@"HTTPS", false},
            {@"file", false},  {@"about", false},  {@"data", false},       {@"blob", false},  {@"ws", false},
            {@"wss", false},   {@"ftp", false},    {@"javascript", false}, {@"", false},      {@"1abc", false},
            {@"-abc", false},  {@"a b", false},    {@"a_b", false},        {@"a:b", false},   {@"caf\u00e9", false},
        };
        for (const Case& c : cases) {
            WKWebViewConfiguration* configuration = [[[WKWebViewConfiguration alloc] init] autorelease];
            const std::string got = raised([&] { [configuration setURLSchemeHandler:handler_ forURLScheme:c.scheme]; });
            EXPECT_EQ(got, c.accepted ? "none" : "NSInvalidArgumentException") << [c.scheme UTF8String];
            EXPECT_EQ([configuration urlSchemeHandlerForURLScheme:c.scheme] == handler_, c.accepted)
                << [c.scheme UTF8String];
        }
        for (NSString* own :
             {@"http", @"https", @"file", @"about", @"data", @"blob", @"ws", @"wss", @"ftp", @"javascript"}) {
            EXPECT_TRUE([WKWebView handlesURLScheme:own]) << [own UTF8String];
        }
        EXPECT_FALSE([WKWebView handlesURLScheme:@"orvane"]);

        // One handler per scheme and configuration; a copy starts with the
        // same handlers, and another configuration has its own.
        WKWebViewConfiguration* first = [[[WKWebViewConfiguration alloc] init] autorelease];
        EXPECT_EQ(raised([&] { [first setURLSchemeHandler:handler_ forURLScheme:@"orvane"]; }), "none");
        EXPECT_EQ(raised([&] { [first setURLSchemeHandler:handler_ forURLScheme:@"orvane"]; }),
                  "NSInvalidArgumentException");
        WKWebViewConfiguration* copy = [[first copy] autorelease];
        EXPECT_EQ(raised([&] { [copy setURLSchemeHandler:handler_ forURLScheme:@"orvane"]; }),
                  "NSInvalidArgumentException");
        WKWebViewConfiguration* other = [[[WKWebViewConfiguration alloc] init] autorelease];
        EXPECT_EQ(raised([&] { [other setURLSchemeHandler:handler_ forURLScheme:@"orvane"]; }), "none");
        // Scheme names are case-insensitive.
        EXPECT_EQ(raised([&] { [other setURLSchemeHandler:handler_ forURLScheme:@"Orvane"]; }),
                  "NSInvalidArgumentException");
        EXPECT_EQ([other urlSchemeHandlerForURLScheme:@"ORVANE"], handler_);
    }
}

TEST_F(WebKitStandIn, AConfigurationIsSecureCodingAsWellAsCopying) {
    @autoreleasepool {
        // By name: the GCC runtime does not match protocol objects that
        // clang emitted in different files.
        std::vector<std::string> adopted;
        unsigned count = 0;
        Protocol* __unsafe_unretained* protocols = class_copyProtocolList([WKWebViewConfiguration class], &count);
        for (unsigned i = 0; i < count; ++i) adopted.emplace_back(protocol_getName(protocols[i]));
        std::free(protocols);
        std::ranges::sort(adopted);
        EXPECT_EQ(adopted, (std::vector<std::string>{"NSCopying", "NSSecureCoding"}));
        EXPECT_TRUE([WKWebViewConfiguration supportsSecureCoding]);
    }
}

TEST_F(WebKitStandIn, ANewLoadStopsTheTasksStillRunning) {
    @autoreleasepool {
        id<WKURLSchemeTask> first = started_task();
        ASSERT_NE(first, nil);
        EXPECT_EQ([handler_->stopped count], 0u);
        id<WKURLSchemeTask> second = started_task();
        ASSERT_NE(second, nil);
        // The first one stopped, as the new main-frame load began; the
        // second runs.
        EXPECT_EQ([handler_->stopped count], 1u);
        EXPECT_EQ([handler_->stopped lastObject], first);
        EXPECT_TRUE([[[view_ standInAnswers] firstObject] ended]);
        EXPECT_FALSE([[[view_ standInAnswers] lastObject] ended]);
    }
}

TEST_F(WebKitStandIn, StartsATaskFromTheRunLoopAfterLoadRequestReturns) {
    @autoreleasepool {
        [view_ loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:@"kept://host/page"]]];
        StandInAnswer* answer = [[view_ standInAnswers] lastObject];
        ASSERT_NE(answer, nil);
        EXPECT_FALSE(answer->started);
        EXPECT_EQ([handler_->started count], 0u);

        ASSERT_TRUE(spin_until([&] { return [handler_->started count] == 1; }));
        EXPECT_TRUE(answer->started);
        EXPECT_EQ(std::string([[[[[handler_->started lastObject] request] URL] absoluteString] UTF8String]),
                  "kept://host/page");
    }
}

TEST_F(WebKitStandIn, ATaskRaisesWhenUsedOutOfOrderAfterItEndedOrWasStopped) {
    @autoreleasepool {
        NSURLResponse* response = [[[NSURLResponse alloc] initWithURL:[NSURL URLWithString:@"kept://host/page"]
                                                             MIMEType:@"text/plain"
                                                expectedContentLength:0
                                                     textEncodingName:nil] autorelease];
        NSData* data = [NSData dataWithBytes:"x" length:1];
        NSError* error = [NSError errorWithDomain:@"test" code:1 userInfo:nil];
        using Step = std::function<void(id<WKURLSchemeTask>)>;
        const Step respond = [&](id<WKURLSchemeTask> task) { [task didReceiveResponse:response]; };
        const Step send = [&](id<WKURLSchemeTask> task) { [task didReceiveData:data]; };
        const Step finish = [](id<WKURLSchemeTask> task) { [task didFinish]; };
        const Step fail = [&](id<WKURLSchemeTask> task) { [task didFailWithError:error]; };
        const Step stop = [&](id<WKURLSchemeTask>) { [view_ stopLoading]; };
        struct Case {
            const char* name;
            std::vector<Step> before;  // each must pass
            Step call;                 // must raise
            bool stopped;              // the view stopped the task in `before`
        };
        const Case cases[] = {
            {"data before a response", {}, send, false},
            {"finish before a response", {}, finish, false},
            {"response after data", {respond, send}, respond, false},
            {"response after the finish", {respond, send, finish}, respond, false},
            {"data after the finish", {respond, send, finish}, send, false},
            {"finish twice", {respond, finish}, finish, false},
            {"failure after the finish", {respond, finish}, fail, false},
            {"response after a failure", {fail}, respond, false},
            {"failure twice", {fail}, fail, false},
            {"response after the stop", {stop}, respond, true},
            {"data after the stop", {respond, stop}, send, true},
            {"finish after the stop", {respond, send, stop}, finish, true},
            {"failure after the stop", {stop}, fail, true},
        };
        for (const Case& c : cases) {
            new_view();
            id<WKURLSchemeTask> task = started_task();
            ASSERT_NE(task, nil) << c.name;
            const NSUInteger stops = [handler_->stopped count];
            for (const Step& step : c.before) EXPECT_EQ(raised([&] { step(task); }), "none") << c.name;
            EXPECT_EQ(raised([&] { c.call(task); }), "NSInternalInconsistencyException") << c.name;
            StandInAnswer* answer = [[view_ standInAnswers] lastObject];
            EXPECT_EQ([answer->misuse count], 1u) << c.name;
            // The handler hears of the stop, and of no other.
            EXPECT_EQ([handler_->stopped count] - stops, c.stopped ? 1u : 0u) << c.name;
            if (c.stopped) EXPECT_EQ([handler_->stopped lastObject], task) << c.name;
        }
    }
}

}  // namespace
}  // namespace orvane::shell
