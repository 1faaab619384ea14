// The downloads a view's page starts by itself, at most one per page load
// (DownloadAllowance): what the navigation glue sees of gestures and page
// loads, and what the downloads ask.
#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// A navigation of the view's page that a user gesture started, to `uri`.
void note_gesture_navigation(WebKitWebView* view, const char* uri);
// A new page committed in the view's main frame.
void new_page_load(WebKitWebView* view);
// Whether the view's page may start a download of `uri` now; one it may
// start counts. A refused one is told on standard error.
bool allow_download(WebKitWebView* view, const char* uri);

}  // namespace orvane::shell::gtk
