// What every web view does for its pages, with no handler of the app's own:
// responses it cannot show, and attachments, become downloads; a page whose
// web-content process ended is reloaded (CrashReload), and when it ends again
// within the settle time the view shows the shell's PAGE_STOPPED_PAGE
// instead, whose reload brings the window's home back. JavaScript dialogs
// (alert, confirm, prompt) and the file chooser of <input type=file> are
// WebKitGTK's own: the dialogs are drawn inside the view, the chooser is a
// dialog transient for the view's window, select-multiple for `multiple`, and
// a cancelled choice leaves the input as it was. Navigations and new-window
// requests follow the shell's policy (navigation.hpp).
#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Connects the handlers above to a new view. Main thread.
void apply_web_view_defaults(WebKitWebView* view);

// Whether a response the view received for a navigation is saved as a
// download rather than shown: an attachment (Content-Disposition), or a type
// the view cannot show; never an answer without content (204, 205).
bool is_download_response(WebKitResponsePolicyDecision* decision);

}  // namespace orvane::shell::gtk
