// What a page may ask of the window around it, as every web view of the
// backend answers it: JavaScript's dialogs as sheets on the window, the file
// chooser, downloads into the user's Downloads folder, and a reload when the
// web content process has ended.
#pragma once

#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <unordered_map>

#include "shell/crash_reload.hpp"

// The UI, navigation and download delegate of the backend's web views (a
// web view does not retain its delegates: the backend keeps this one for as
// long as it has views).
//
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
// - When the web content process ends, the page is reloaded at once, by the
//   rule every backend shares (CrashReload): not again when it ends within
//   the settle time of the last reload, so no page reloads in a loop. With
//   no page committed yet, the window's address is loaded instead.
// Every other navigation goes ahead, and a request for a new window opens
// none, as with no delegate.
@interface OrvanePageDelegate : NSObject <WKUIDelegate, WKNavigationDelegate, WKDownloadDelegate> {
    NSMutableArray* pending_;     // OrvanePendingAnswer, not yet answered
    // The reload rule of each web view whose process has ended, by view.
    std::unordered_map<const void*, orvane::shell::CrashReload>* reloads_;
    // NSValue of a WKDownload -> OrvaneDownloadEntry, from its destination
    // until it has finished or failed.
    NSMutableDictionary* downloads_;
    NSMutableDictionary* addresses_;  // NSValue of a WKWebView -> the NSURL its window opened
}
// The address the view's window opened: loaded again when the view's web
// content process ends before any page has committed (nothing to reload).
- (void)view:(WKWebView*)view opened:(NSURL*)address;
// Answers what the view's page still waits for, with no answer, and forgets
// the view: called as its window closes.
- (void)viewWillGo:(WKWebView*)view;
@end
