// What a page may ask of the window around it, as every web view of the
// backend answers it: where it may navigate, JavaScript's dialogs as sheets
// on the window, the file chooser, downloads into the user's Downloads
// folder, and a reload when the web content process has ended.
#pragma once

#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <string>
#include <unordered_map>

#include "shell/crash_reload.hpp"
#include "shell/download_allowance.hpp"
#include "shell/shell.hpp"

namespace orvane::shell::cocoa {

// What the page delegate needs from the backend about a view's window. On
// the main thread.
class PageHost {
public:
    // The home of the view's window (navigation_policy.hpp); empty for a
    // view in no window of the backend.
    virtual std::string home_of(WKWebView* view) const = 0;
    // The user asked to reload the view's window: a shell page's reload
    // button.
    virtual void reload_asked(WKWebView* view) = 0;
    // A load of the view's main frame failed (not cancelled): `url` is the
    // address that failed.
    virtual void load_failed(WKWebView* view, const std::string& url) = 0;
    // A load of the view's main frame started at `url`, or settled
    // (committed, or failed before that).
    virtual void main_load(WKWebView* view, const std::string& url, LoadStage stage) = 0;

protected:
    ~PageHost() = default;
};

}  // namespace orvane::shell::cocoa

// The UI, navigation and download delegate of the backend's web views (a
// web view does not retain its delegates: the backend keeps this one for as
// long as it has views).
//
// - Navigations follow the shell's policy (decide_navigation): the main
//   frame stays in the viewer's origin and on the shell's pages; a link
//   clicked or a form sent to another http, https or mailto address opens
//   in the user's default browser or mail program (NSWorkspace), and so
//   does a new-window request the user started (a link or form with
//   navigationType linkActivated or formSubmitted, or a window.open()
//   inside a user gesture, the only kind WebKit hands over with windows
//   not opening automatically), one for each gesture (OrvaneWindow); no
//   web view is ever made for a new window; anything else goes nowhere. The shell's own
//   loads (load:into:) go through whatever their address. A shell page's
//   reload button asks the host for the window's reload.
// - A failed load of the main frame (an NSURLErrorDomain error other than
//   a cancellation) is told to the host.
// - alert(), confirm() and prompt(): an NSAlert sheet on the view's window;
//   the page gets the answer given there. Every completion handler is
//   called exactly once: with no answer (alert dismissed, confirm false,
//   prompt null) when the view has no window or its window closes first.
// - <input type=file>: an NSOpenPanel sheet, with multiple selection as the
//   input allows, and folders instead of files for a folder input; the
//   chosen URLs, or nil on cancel. A prompt's field has the focus.
// - Downloads (a link with the download attribute, a response the view
//   cannot show, or one sent as an attachment; never an answer without
//   content, 204 or 205) go into the user's Downloads folder, made when it
//   is not there, under the name the view suggests, made a plain file
//   name and numbered rather than replacing a file (download_destination)
//   or taking the destination of another download still under way; a
//   saved file is quarantined as a web download, with where it came from
//   and the page that started it; a download that cannot be saved is told
//   in an alert sheet.
// - When the web content process ends, the window reloads at once
//   (reload:), by the rule every backend shares (CrashReload); should it end
//   again within the settle time of that reload, the view shows the shell's
//   page that says the page stopped (PAGE_STOPPED_PAGE), whose reload brings
//   the window's home back: never a blank window, and no reload loop.
@interface OrvanePageDelegate : NSObject <WKUIDelegate, WKNavigationDelegate, WKDownloadDelegate> {
    orvane::shell::cocoa::PageHost* host_;  // not owned; nullptr: none
    NSMutableArray* pending_;               // OrvanePendingAnswer, not yet answered
    // The reload rule of each web view whose process has ended, by view.
    std::unordered_map<const void*, orvane::shell::CrashReload>* reloads_;
    // NSValue of a WKDownload -> OrvaneDownloadEntry, from its destination
    // until it has finished or failed.
    NSMutableDictionary* downloads_;
    // NSValue of a WKWebView -> the address of the shell's own load it has
    // been asked for and not yet started.
    NSMutableDictionary* own_loads_;
    // The downloads each view's page may start by itself, by view.
    std::unordered_map<const void*, orvane::shell::DownloadAllowance>* allowances_;
    // NSValue of an NSWindow -> its alert sheet that tells of failed
    // downloads and their count (NSMutableArray: NSAlert, NSNumber), while
    // it shows; later failures join it.
    NSMutableDictionary* failure_alerts_;
}
// Set by the backend, and unset before it goes.
- (void)setHost:(orvane::shell::cocoa::PageHost*)host;
// Loads `address` (nil: nothing) into the view as the shell's own load,
// which the navigation policy lets through (NavigationCause::Shell).
- (void)load:(NSURL*)address into:(WKWebView*)view;
// The window's reload (decide_reload): the engine's, or, when the view
// shows the page-stopped page, has never committed a page (-reload answers
// nil) or shows nothing, the shell's load of the window's home.
- (void)reload:(WKWebView*)view;
// Answers what the view's page still waits for, with no answer, and forgets
// the view: called as its window closes.
- (void)viewWillGo:(WKWebView*)view;
// The file names of the downloads under way (with a destination, not yet
// finished or failed), sorted.
- (NSArray*)runningDownloads;
// Cancels every download under way and removes its file, so that nothing
// half-written stays under a download's name; none of them is told as a
// failure.
- (void)abandonDownloads;
@end
