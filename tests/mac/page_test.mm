// What a page asks of its window, as the Cocoa backend answers it through
// the stand-in web view, which calls the delegates as WebKit does: the
// JavaScript dialogs, the file chooser, downloads, and a reload when the web
// content process has ended.
#import <CoreServices/CoreServices.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app_kit_stand_in.h"
#include "cocoa_support.hpp"
#include "scratch_dir.hpp"
#include "shell/download_name.hpp"
#include "test_support.hpp"
#include "web_view_stand_in.h"

namespace orvane::shell {
namespace {

using namespace test_support;

namespace fs = std::filesystem;

std::string text_of(id value) {
    return [value isKindOfClass:[NSString class]] ? std::string([value UTF8String]) : std::string("(not a string)");
}

// The address of the page the links below are on, as the viewer's would be.
constexpr const char* PAGE = "http://127.0.0.1:1/";

// Runs the app with one window, "main", showing PAGE, and `drive` with its
// web view.
void with_page(const std::function<void(NSWindow*, WKWebView*)>& drive) {
    Log log;
    run_app(log, {window_options("main", ExternalUrl{PAGE})}, [&](App&, Log& steps) {
        NSWindow* window = find_window("main");
        WKWebView* view = web_view_of(window);
        if (view == nil) return fail_step(steps, "no window or web view");
        drive(window, view);
        close_all_windows();
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "exit requested", "exit"}));
}

TEST(Page, DialogsAreSheetsOnTheWindowAndThePageGetsTheAnswer) {
    @autoreleasepool {
        struct Case {
            const char* name;
            StandInReply* (^run)(WKWebView*);
            NSModalResponse button;
            const char* typed;     // into a prompt's field, or nullptr
            const char* expected;  // the page's answer, as text
        };
        const Case cases[] = {{"alert", ^(WKWebView* v){
                                   return [v standInRunAlert:@"Saved"];
    }
    , NSAlertFirstButtonReturn, nullptr, "dismissed"
}
, {"confirm OK", ^(WKWebView* v){
       return [v standInRunConfirm:@"Delete?"];
}  // namespace
, NSAlertFirstButtonReturn, nullptr, "true"
}  // namespace orvane::shell
, {"confirm Cancel", ^(WKWebView* v){
       return [v standInRunConfirm:@"Delete?"];
}
, NSAlertSecondButtonReturn, nullptr, "false"
}
, {"prompt OK", ^(WKWebView* v){
       return [v standInRunPrompt:@"Name?" defaultText:@"first"];
}
, NSAlertFirstButtonReturn, "typed", "typed"
}
, {"prompt OK as given", ^(WKWebView* v){
       return [v standInRunPrompt:@"Name?" defaultText:@"first"];
}
, NSAlertFirstButtonReturn, nullptr, "first"
}
, {"prompt Cancel", ^(WKWebView* v){
       return [v standInRunPrompt:@"Name?" defaultText:@"first"];
}
, NSAlertSecondButtonReturn, "typed", "null"
}
,
}
;
with_page([&](NSWindow* window, WKWebView* view) {
    for (const Case& c : cases) {
        StandInReply* reply = c.run(view);
        NSAlert* sheet = [[NSAlert standInSheets] lastObject];
        ASSERT_NE(sheet, nil) << c.name;
        EXPECT_EQ([sheet standInSheetWindow], window) << c.name;
        EXPECT_EQ(reply->calls, 0u) << c.name << ": answered before the user did";
        if ([sheet accessoryView] != nil) {
            // A prompt's field, ready for typing.
            EXPECT_EQ([[sheet window] initialFirstResponder], [sheet accessoryView]) << c.name;
        }
        if (c.typed != nullptr) {
            [static_cast<NSTextField*>([sheet accessoryView]) setStringValue:@(c.typed)];
        }
        [sheet standInAnswer:c.button];
        EXPECT_EQ(reply->calls, 1u) << c.name;
        id value = reply->value;
        const std::string got = value == nil                             ? "null"
                                : value == [NSNull null]                 ? "dismissed"
                                : [value isKindOfClass:[NSNumber class]] ? ([value boolValue] ? "true" : "false")
                                                                         : text_of(value);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ([reply->misuse count], 0u) << c.name;
    }
    EXPECT_EQ([[NSAlert standInSheets] count], 0u);
});
}
}

TEST(Page, ADialogOrFileChooserFromAFrameOfAnotherOriginNamesItsHost) {
    @autoreleasepool {
        struct Case {
            const char* frame;    // the page of the frame that asks; nullptr: the main frame
            const char* title;    // the alert's message text
            const char* text;     // its informative text
            const char* chooser;  // the open panel's message
        };
        const Case cases[] = {
            {nullptr, "Delete?", "", ""},
            {"http://127.0.0.1:1/inner", "Delete?", "", ""},
            {"https://ads.example.com/frame", "ads.example.com says:", "Delete?", "ads.example.com asks for a file"},
            {"http://127.0.0.1:2/", "127.0.0.1 says:", "Delete?", "127.0.0.1 asks for a file"},
            {"file:///tmp/frame.html", "file says:", "Delete?", "file asks for a file"},
        };
        with_page([&](NSWindow*, WKWebView* view) {
            [view standInFinishNavigation];  // the main frame shows PAGE
            for (const Case& c : cases) {
                const std::string name = c.frame != nullptr ? c.frame : "the main frame";
                [view standInAskFromFrameAt:c.frame != nullptr ? @(c.frame) : nil];
                [view standInRunConfirm:@"Delete?"];
                NSAlert* sheet = [[NSAlert standInSheets] lastObject];
                ASSERT_NE(sheet, nil) << name;
                EXPECT_EQ(text_of([sheet messageText]), c.title) << name;
                EXPECT_EQ(text_of([sheet informativeText] != nil ? [sheet informativeText] : @""), c.text) << name;
                [sheet standInAnswer:NSAlertSecondButtonReturn];
                [view standInRunOpenPanelAllowingMultiple:NO directories:NO];
                NSOpenPanel* panel = [[NSOpenPanel standInSheets] lastObject];
                ASSERT_NE(panel, nil) << name;
                EXPECT_EQ(text_of([panel message] != nil ? [panel message] : @""), c.chooser) << name;
                [panel standInCancel];
            }
        });
    }
}

TEST(Page, AFileInputOpensAPanelAsTheInputAllowsAndCancelGivesNothing) {
    @autoreleasepool {
        with_page([&](NSWindow* window, WKWebView* view) {
            NSArray* files = [NSArray
                arrayWithObjects:[NSURL fileURLWithPath:@"/tmp/a.txt"], [NSURL fileURLWithPath:@"/tmp/b"], nil];
            for (const BOOL allows : {YES, NO}) {
                StandInReply* reply = [view standInRunOpenPanelAllowingMultiple:allows directories:allows];
                NSOpenPanel* panel = [[NSOpenPanel standInSheets] lastObject];
                ASSERT_NE(panel, nil);
                EXPECT_EQ([panel standInSheetWindow], window);
                EXPECT_EQ([panel allowsMultipleSelection], allows);
                // Folders for a folder input, files otherwise.
                EXPECT_EQ([panel canChooseDirectories], allows);
                EXPECT_EQ([panel canChooseFiles], !allows);
                EXPECT_EQ(reply->calls, 0u);
                if (allows) {
                    [panel standInChoose:files];
                    EXPECT_TRUE([reply->value isEqual:files]);
                } else {
                    [panel standInCancel];
                    EXPECT_EQ(reply->value, nil);
                }
                EXPECT_EQ(reply->calls, 1u);
            }
        });
    }
}

NSHTTPURLResponse* response(NSString* type, NSString* disposition, NSInteger status = 200) {
    NSMutableDictionary* headers = [NSMutableDictionary dictionaryWithObject:type forKey:@"Content-Type"];
    if (disposition != nil) [headers setObject:disposition forKey:@"content-disposition"];
    return [[[NSHTTPURLResponse alloc] initWithURL:[NSURL URLWithString:@"http://127.0.0.1:1/file"]
                                        statusCode:status
                                       HTTPVersion:@"HTTP/1.1"
                                      headerFields:headers] autorelease];
}

// Points the stand-in's Downloads folder at a scratch folder while it lives:
// the scratch folder itself, or, when `missing`, a folder in it that is not
// there yet.
struct DownloadsFolder {
    ScratchDir scratch;
    fs::path folder;
    explicit DownloadsFolder(bool missing = false) : folder(missing ? scratch / "Downloads" : scratch.path()) {
        [NSFileManager standInSetDownloadsFolder:@(folder.c_str())];
    }
    ~DownloadsFolder() { [NSFileManager standInSetDownloadsFolder:nil]; }
    // The files in the folder, in order; none when it is not there.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
        std::ranges::sort(names);
        return names;
    }
};

// Follows a link to http://127.0.0.1:1/file that answers `status` and
// `type` (and `disposition`, when given) with `bytes`, suggesting
// report.pdf.
StandInDownload* follow(WKWebView* view, BOOL download_attribute, NSString* type, NSString* disposition,
                        NSInteger status, const char* bytes) {
    return [view standInFollowLink:@"http://127.0.0.1:1/file"
                 downloadAttribute:download_attribute
                          response:response(type, disposition, status)
                             bytes:[NSData dataWithBytes:bytes length:std::strlen(bytes)]
                 suggestedFilename:@"report.pdf"
                           failing:nil];
}

// A Launch Services string as the NSString it is bridged to.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wold-style-cast"
NSString* ns(CFStringRef value) { return (__bridge NSString*)value; }
#pragma clang diagnostic pop

// The quarantine properties the file at `path` was given, as text: its type,
// where it came from and the page that started it.
std::string quarantine_of(const fs::path& path) {
    NSDictionary* values = [NSURL standInResourceValuesAtPath:@(path.c_str())];
    NSDictionary* properties = [values objectForKey:NSURLQuarantinePropertiesKey];
    if (properties == nil) return "none";
    const auto field = [&](CFStringRef key) {
        id value = [properties objectForKey:ns(key)];
        if ([value isKindOfClass:[NSURL class]]) return std::string("<") + [[value absoluteString] UTF8String] + ">";
        if ([value isEqual:ns(kLSQuarantineTypeWebDownload)]) return std::string("web download");
        return value != nil ? text_of(value) : std::string("-");
    };
    return field(kLSQuarantineTypeKey) + " from " + field(kLSQuarantineDataURLKey) + " on " +
           field(kLSQuarantineOriginURLKey);
}

// Waits until the download's delegate has heard how it ended.
bool ended(StandInDownload* download) {
    return spin_until([download] { return static_cast<bool>(download->ended); }, 10);
}

TEST(Page, DownloadsLandInTheDownloadsFolderNeverReplacingAFile) {
    @autoreleasepool {
        struct Case {
            const char* name;
            BOOL download_attribute;
            NSString* type;
            NSString* disposition;
            NSInteger status;
            bool together;        // the second is given its destination before the first is written
            bool folder_missing;  // the Downloads folder is not there yet
            const char* policy;   // how each link ended
        };
        const Case cases[] = {
            {"a link with the download attribute", YES, @"text/html", nil, 200, false, false, "action"},
            {"an attachment", NO, @"text/html", @"Attachment; filename=\"x.pdf\"", 200, false, false, "response"},
            {"a type the view cannot show", NO, @"application/octet-stream", nil, 200, false, false, "response"},
            {"two links decided before either is written", YES, @"text/html", nil, 200, true, false, "action"},
            {"two attachments decided before either is written", NO, @"text/html", @"attachment", 200, true, false,
             "response"},
            {"into a Downloads folder not there yet", NO, @"text/html", @"attachment", 200, false, true, "response"},
            {"204 sent as an attachment", NO, @"text/html", @"attachment", 204, false, false, "no content"},
            {"205 of a type the view cannot show", NO, @"application/octet-stream", nil, 205, false, false,
             "no content"},
        };
        with_page([&](NSWindow*, WKWebView* view) {
            [view standInFinishNavigation];  // the page the links are on
            for (const Case& c : cases) {
                DownloadsFolder downloads(c.folder_missing);
                std::vector<StandInDownload*> started;
                for (const char* bytes : {"first", "second"}) {
                    started.push_back(follow(view, c.download_attribute, c.type, c.disposition, c.status, bytes));
                    if (!c.together) EXPECT_TRUE(ended(started.back())) << c.name;
                }
                const bool saved = std::string_view(c.policy) != "no content";
                for (StandInDownload* got : started) {
                    EXPECT_TRUE(ended(got)) << c.name;
                    EXPECT_EQ(std::string([got->policy UTF8String]), c.policy) << c.name;
                    EXPECT_EQ(static_cast<bool>(got->finished), saved)
                        << c.name << ": " << text_of([got->error localizedDescription]);
                    EXPECT_EQ([got->misuse count], 0u) << c.name;
                }
                EXPECT_EQ([[NSAlert standInSheets] count], 0u) << c.name;
                for (NSAlert* sheet in [NSAlert standInSheets]) [sheet standInAnswer:NSAlertFirstButtonReturn];
                if (!saved) {
                    EXPECT_EQ(downloads.files(), std::vector<std::string>{}) << c.name;
                    continue;
                }
                EXPECT_EQ(downloads.files(), (std::vector<std::string>{"report (1).pdf", "report.pdf"})) << c.name;
                EXPECT_EQ(read_file(downloads.folder / "report.pdf"), "first") << c.name;
                EXPECT_EQ(read_file(downloads.folder / "report (1).pdf"), "second") << c.name;
                for (const char* file : {"report.pdf", "report (1).pdf"}) {
                    EXPECT_EQ(quarantine_of(downloads.folder / file),
                              "web download from <http://127.0.0.1:1/file> on <http://127.0.0.1:1/>")
                        << c.name << ": " << file;
                }
            }
        });
    }
}

TEST(Page, APageTheViewCanShowIsShownNotSaved) {
    @autoreleasepool {
        DownloadsFolder downloads;
        with_page([&](NSWindow*, WKWebView* view) {
            StandInDownload* got = [view standInFollowLink:@"http://127.0.0.1:1/page"
                                         downloadAttribute:NO
                                                  response:response(@"text/html", @"inline")
                                                     bytes:[NSData data]
                                         suggestedFilename:@"page.html"
                                                   failing:nil];
            EXPECT_EQ(std::string([got->policy UTF8String]), "shown");
            EXPECT_EQ(strings([view standInLoads]).back(), "http://127.0.0.1:1/page");
        });
        EXPECT_TRUE(downloads.files().empty());
    }
}

TEST(Page, ADownloadThatFailsIsToldInASheet) {
    @autoreleasepool {
        DownloadsFolder downloads;
        with_page([&](NSWindow* window, WKWebView* view) {
            NSError* full = [NSError errorWithDomain:@"test"
                                                code:1
                                            userInfo:[NSDictionary dictionaryWithObject:@"the disk is full"
                                                                                 forKey:NSLocalizedDescriptionKey]];
            StandInDownload* got = [view standInFollowLink:@"http://127.0.0.1:1/file"
                                         downloadAttribute:YES
                                                  response:response(@"application/pdf", nil)
                                                     bytes:[NSData data]
                                         suggestedFilename:@"../report.pdf"
                                                   failing:full];
            EXPECT_TRUE(ended(got));
            EXPECT_NE(got->error, nil);
            EXPECT_EQ(quarantine_of([[got->destination path] UTF8String]), "none");
            NSAlert* sheet = [[NSAlert standInSheets] lastObject];
            ASSERT_NE(sheet, nil);
            EXPECT_EQ([sheet standInSheetWindow], window);
            EXPECT_EQ(std::string([[sheet messageText] UTF8String]),
                      download_failed_text("report.pdf", "the disk is full"));
            [sheet standInAnswer:NSAlertFirstButtonReturn];
        });
    }
}

// A download the page makes from a data: or a blob: address (a link with
// download) is saved like any other; the policy never cancels a download.
TEST(Page, ADataOrBlobDownloadLinkSavesItsBytes) {
    @autoreleasepool {
        DownloadsFolder downloads;
        with_page([&](NSWindow*, WKWebView* view) {
            const struct {
                NSString* address;
                NSString* suggested;
                const char* bytes;
            } cases[] = {
                {@"data:application/json,%7B%7D", @"flows.json", "{}"},
                {@"blob:https://example.com/6b1f", @"notes.txt", "made by the page"},
            };
            for (const auto& c : cases) {
                StandInDownload* got = [view standInFollowLink:c.address
                                             downloadAttribute:YES
                                                      response:response(@"application/octet-stream", nil)
                                                         bytes:[NSData dataWithBytes:c.bytes
                                                                              length:std::strlen(c.bytes)]
                                             suggestedFilename:c.suggested
                                                       failing:nil];
                EXPECT_TRUE(ended(got)) << [c.suggested UTF8String];
                EXPECT_EQ(text_of(got->policy), "action") << [c.suggested UTF8String];
                EXPECT_TRUE(got->finished) << [c.suggested UTF8String];
                EXPECT_EQ(read_file(downloads.folder / [c.suggested UTF8String]), c.bytes);
            }
        });
    }
}

// Failures while the first one's sheet shows join it: one sheet per window.
TEST(Page, FailedDownloadsAreToldInOneSheet) {
    @autoreleasepool {
        DownloadsFolder downloads;
        with_page([&](NSWindow* window, WKWebView* view) {
            NSError* full = [NSError errorWithDomain:@"test"
                                                code:1
                                            userInfo:[NSDictionary dictionaryWithObject:@"the disk is full"
                                                                                 forKey:NSLocalizedDescriptionKey]];
            for (int i = 0; i < 3; ++i) {
                StandInDownload* got = [view standInFollowLink:@"http://127.0.0.1:1/file"
                                             downloadAttribute:YES
                                                      response:response(@"application/pdf", nil)
                                                         bytes:[NSData data]
                                             suggestedFilename:@"report.pdf"
                                                       failing:full];
                EXPECT_TRUE(ended(got));
            }
            NSArray* sheets = [NSAlert standInSheets];
            ASSERT_EQ([sheets count], 1u);
            NSAlert* sheet = [sheets lastObject];
            EXPECT_EQ([sheet standInSheetWindow], window);
            EXPECT_EQ(text_of([sheet messageText]), "3 downloads failed");
            EXPECT_NE(text_of([sheet informativeText]).find("the disk is full"), std::string::npos);
            [sheet standInAnswer:NSAlertFirstButtonReturn];
        });
    }
}

TEST(Page, ADownloadWithNowhereToGoIsToldOnce) {
    @autoreleasepool {
        [NSFileManager standInSetDownloadsFolder:@""];
        with_page([&](NSWindow* window, WKWebView* view) {
            StandInDownload* got = [view standInFollowLink:@"http://127.0.0.1:1/file"
                                         downloadAttribute:YES
                                                  response:response(@"application/pdf", nil)
                                                     bytes:[NSData data]
                                         suggestedFilename:@"report.pdf"
                                                   failing:nil];
            EXPECT_TRUE(got->cancelled);
            EXPECT_TRUE(ended(got));
            NSArray* sheets = [NSAlert standInSheets];
            EXPECT_EQ([sheets count], 1u);
            for (NSAlert* sheet in sheets) {
                EXPECT_EQ([sheet standInSheetWindow], window);
                const std::string told = [[sheet messageText] UTF8String];
                EXPECT_TRUE(told.starts_with(download_failed_text("report.pdf", ""))) << told;
                [sheet standInAnswer:NSAlertFirstButtonReturn];
            }
        });
        [NSFileManager standInSetDownloadsFolder:nil];
    }
}

// A script can suggest a name holding half of a surrogate pair, which has no
// UTF-8 form: it is saved with a replacement character in its place.
TEST(Page, ADownloadNamedWithAnUnpairedSurrogateIsSavedWithAReplacementCharacter) {
    @autoreleasepool {
        DownloadsFolder downloads;
        with_page([&](NSWindow*, WKWebView* view) {
            StandInDownload* got = [view standInFollowLink:@"http://127.0.0.1:1/file"
                                         downloadAttribute:YES
                                                  response:response(@"application/pdf", nil)
                                                     bytes:[NSData dataWithBytes:"x" length:1]
                                         suggestedFilename:code_unit_string({'r', 'e', 'p', 0xD83D, '.', 'p', 'd', 'f'})
                                                   failing:nil];
            EXPECT_TRUE(ended(got));
            EXPECT_TRUE(got->finished) << text_of([got->error localizedDescription]);
        });
        EXPECT_EQ(downloads.files(), std::vector<std::string>{"rep\xEF\xBF\xBD.pdf"});
    }
}

// The system refuses the Downloads folder with EPERM, beneath a Cocoa file
// error, until the user allows the app there: the sheet says where. Another
// permission error (EACCES) says nothing of the settings.
TEST(Page, ADownloadTheSystemRefusesSaysWhereTheUserAllowsIt) {
    @autoreleasepool {
        struct Case {
            const char* name;
            int posix;
            const char* hint;
        };
        const Case cases[] = {
            {"refused by the privacy settings", EPERM,
             " (allow the app the Downloads folder in System Settings \u25B8 Privacy & Security \u25B8 Files and "
             "Folders)"},
            {"a folder the user may not write", EACCES, ""},
        };
        DownloadsFolder downloads;
        with_page([&](NSWindow*, WKWebView* view) {
            for (const Case& c : cases) {
                NSError* posix = [NSError errorWithDomain:NSPOSIXErrorDomain code:c.posix userInfo:nil];
                NSDictionary* details = [NSDictionary
                    dictionaryWithObjectsAndKeys:@"You don't have permission to save the file.",
                                                 NSLocalizedDescriptionKey, posix, NSUnderlyingErrorKey, nil];
                StandInDownload* got = [view standInFollowLink:@"http://127.0.0.1:1/file"
                                             downloadAttribute:YES
                                                      response:response(@"application/pdf", nil)
                                                         bytes:[NSData data]
                                             suggestedFilename:@"report.pdf"
                                                       failing:[NSError errorWithDomain:NSCocoaErrorDomain
                                                                                   code:513
                                                                               userInfo:details]];
                EXPECT_TRUE(ended(got)) << c.name;
                NSAlert* sheet = [[NSAlert standInSheets] lastObject];
                ASSERT_NE(sheet, nil) << c.name;
                EXPECT_EQ(std::string([[sheet messageText] UTF8String]),
                          download_failed_text("report.pdf",
                                               std::string("You don't have permission to save the file.") + c.hint))
                    << c.name;
                [sheet standInAnswer:NSAlertFirstButtonReturn];
            }
        });
    }
}

// The one alert sheet on `window` that asks about running downloads, or nil.
NSAlert* downloads_question(NSWindow* window) {
    for (NSAlert* alert in [NSAlert standInSheets]) {
        if ([alert standInSheetWindow] == window && [[alert messageText] hasSuffix:@"downloading."]) return alert;
    }
    return nil;
}

TEST(Page, ClosingTheLastWindowOrQuittingWhileADownloadRunsAsksAndRemovesWhatDidNotFinish) {
    @autoreleasepool {
        const DownloadsFolder downloads;
        Log log;
        run_app(log, {window_options("main", ExternalUrl{PAGE})}, [&](App&, Log& steps) {
            NSWindow* window = find_window("main");
            WKWebView* view = web_view_of(window);
            if (view == nil) return fail_step(steps, "no web view");
            StandInDownload* running =
                [view standInFollowDownloadLinkThatKeepsRunning:@"http://127.0.0.1:1/big"
                                                     bytesSoFar:[@"part" dataUsingEncoding:NSUTF8StringEncoding]
                                              suggestedFilename:@"big.bin"];
            if (!spin_until([&] { return downloads.files() == std::vector<std::string>{"big.bin"}; })) {
                return fail_step(steps, "the download never started");
            }
            // Quit asks first and, told to wait, the app goes on.
            EXPECT_EQ([[NSApp delegate] applicationShouldTerminate:NSApp], NSTerminateLater);
            NSAlert* asked = downloads_question(window);
            if (asked == nil) return fail_step(steps, "Quit did not ask");
            EXPECT_EQ(std::string([[asked messageText] UTF8String]), "\u201c"
                                                                     "big.bin\u201d is still downloading.");
            [asked standInAnswer:NSAlertFirstButtonReturn];
            steps.push_back("waited");
            // So does the close of the last window; Quit anyway closes it.
            for (const NSModalResponse answer : {NSAlertFirstButtonReturn, NSAlertSecondButtonReturn}) {
                close_from_title_bar("main");
                asked = downloads_question(window);
                if (asked == nil) return fail_step(steps, "the close did not ask");
                steps.push_back("asked");
                [asked standInAnswer:answer];
                if (answer == NSAlertFirstButtonReturn) {
                    EXPECT_NE(find_window("main"), nil);
                    EXPECT_EQ(downloads.files(), std::vector<std::string>{"big.bin"});
                }
            }
            EXPECT_TRUE(running->ended);
            EXPECT_EQ(downloads.files(), std::vector<std::string>{});
            // Nothing told of it as a failure.
            EXPECT_EQ([[NSAlert standInSheets] count], 0u);
        });
        EXPECT_EQ(log, (Log{"setup", "ready", "waited", "asked", "asked", "exit requested", "exit"}));
    }
}

TEST(Page, SheetsStillOpenWhenTheirWindowClosesAreAbortedAndThePageAnsweredOnce) {
    @autoreleasepool {
        StandInReply* confirm = nil;
        StandInReply* prompt = nil;
        StandInReply* files = nil;
        NSMutableArray* alerts = [NSMutableArray array];
        NSOpenPanel* panel = nil;
        DownloadsFolder downloads;
        with_page([&](NSWindow*, WKWebView* view) {
            confirm = [view standInRunConfirm:@"Leave?"];
            prompt = [view standInRunPrompt:@"Name?" defaultText:@"x"];
            files = [view standInRunOpenPanelAllowingMultiple:NO directories:NO];
            NSError* full = [NSError errorWithDomain:@"test" code:1 userInfo:nil];
            StandInDownload* failed = [view standInFollowLink:@"http://127.0.0.1:1/file"
                                            downloadAttribute:YES
                                                     response:response(@"application/pdf", nil)
                                                        bytes:[NSData data]
                                            suggestedFilename:@"report.pdf"
                                                      failing:full];
            EXPECT_TRUE(ended(failed));
            [alerts addObjectsFromArray:[NSAlert standInSheets]];
            panel = [[[NSOpenPanel standInSheets] firstObject] retain];
        });
        [panel autorelease];
        // The confirm, the prompt and the download's failure; the file chooser.
        EXPECT_EQ([alerts count], 3u);
        ASSERT_NE(panel, nil);
        EXPECT_EQ([[NSAlert standInSheets] count], 0u);
        EXPECT_EQ([[NSOpenPanel standInSheets] count], 0u);
        for (id sheet in [alerts arrayByAddingObject:panel]) {
            EXPECT_TRUE([[sheet standInEnd] isEqual:[NSNumber numberWithInteger:NSModalResponseAbort]])
                << [[[sheet standInEnd] description] UTF8String];
        }
        // The page got no answer, once.
        for (StandInReply* reply : {confirm, prompt, files}) {
            EXPECT_EQ(reply->calls, 1u);
            EXPECT_EQ([reply->misuse count], 0u);
        }
        EXPECT_FALSE([confirm->value boolValue]);
        EXPECT_EQ(prompt->value, nil);
        EXPECT_EQ(files->value, nil);
    }
}

TEST(Page, AnEndedWebContentProcessReloadsOnceAndThenShowsThePageStoppedPage) {
    @autoreleasepool {
        const std::string home = "orvane://localhost/index.html";
        const std::string stopped = "orvane://localhost/page-stopped.html";
        struct Case {
            const char* window;
            bool committed;  // a page has committed in the view
            NSUInteger reloads;
            std::vector<std::string> reloaded;  // the loads after the first end
        };
        const Case cases[] = {
            {"committed", true, 1, {home}},
            // Nothing to reload: the window's address is loaded again.
            {"fresh", false, 0, {home, home}},
        };
        Log log;
        run_app(log, {window_options("committed"), window_options("fresh")}, [&](App& app, Log& steps) {
            for (const Case& c : cases) {
                WKWebView* view = web_view_of(find_window(c.window));
                if (view == nil) return fail_step(steps, "no web view");
                if (c.committed) [view standInFinishNavigation];
                [view standInTerminateWebContentProcess];
                EXPECT_EQ([view standInReloads], c.reloads) << c.window;
                std::vector<std::string> loads = c.reloaded;
                EXPECT_EQ(strings([view standInLoads]), loads) << c.window;
                // It ends again at once, whether or not the reloaded page got to
                // load (the settle time is the shared rule's, tested with its
                // clock in the core suite): no second reload, the page that says
                // the page stopped instead of a blank window.
                [view standInTerminateWebContentProcess];
                loads.push_back(stopped);
                EXPECT_EQ([view standInReloads], c.reloads) << c.window;
                EXPECT_EQ(strings([view standInLoads]), loads) << c.window;
                // Its reload brings the window's page back.
                [view standInFinishNavigation];
                EXPECT_TRUE(app.reload_window(c.window)) << c.window;
                loads.push_back(home);
                EXPECT_EQ([view standInReloads], c.reloads) << c.window;
                EXPECT_EQ(strings([view standInLoads]), loads) << c.window;
            }
            close_all_windows();
        });
        EXPECT_EQ(log, (Log{"setup", "ready", "exit requested", "exit"}));
    }
}

}  // namespace
}  // namespace orvane::shell
