// The shell's navigation policy (navigation_policy.hpp) on WebKitGTK, and the
// failed loads a view tells of.
//
// What WebKitGTK lets the shell see, and how the gaps are closed:
// - A navigation's policy decision does not say which frame navigates: the
//   main frame and the frames inside the page look alike. A navigation the
//   policy lets through as the main frame's is let through; one the user
//   started (a click, a form) is decided as the main frame's, so a link
//   followed inside a frame of the page to another origin opens in the
//   user's browser too. One started by the page alone that the policy would
//   cancel for the main frame (a script setting location, a redirect, a
//   frame's own address), and a data: or blob: address (a page's download
//   link, which the decision does not tell from a navigation), go ahead.
//   What the window shows is then judged on what only the main frame
//   reports, whatever frames the page makes: its main resource and that
//   resource's redirects, its load events and the view's address. A main
//   frame load of an address it may not show (main_frame_may_show) is
//   stopped as it starts, before anything of it shows (the request itself
//   may have gone out); one that committed all the same (a blank document
//   loads with no request) is replaced at once by the window's home.
// - A new-window request is never opened as a window: target=_blank comes as
//   a policy decision, window.open() as a request for a view ("create"),
//   which is always refused. With a user gesture an http, https or mailto
//   address goes to the user's default program (GIO's handler for its
//   scheme), once for each gesture (user_gesture.hpp). The context menu's
//   items for a link follow the same policy (context_menu.hpp).
// - A JavaScript dialog, the file chooser and a download do not say which
//   frame asked for them (WebKitScriptDialog, WebKitFileChooserRequest and
//   WebKitDownload carry no frame or origin), so they cannot name a frame's
//   host; the main frame is always the viewer's origin or a shell page.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace orvane::shell::gtk {

// What the policy needs from the backend for a view.
class NavigationHost {
public:
    // The home of the window the view is in; empty for a view in no window.
    virtual std::string home_of(WebKitWebView* view) const = 0;
    // A shell page's reload button was followed in the view's window.
    virtual void reload_asked(WebKitWebView* view) = 0;
    // A load of the view failed (not cancelled): one of the page's
    // resources, or the main frame's page, told once WebKit's error page for
    // it has loaded (a page the host loads then is not replaced by it).
    virtual void load_failed(WebKitWebView* view, const char* uri) = 0;

protected:
    ~NavigationHost() = default;
};

// Connects the policy and the failure reports to a new view, with `host`;
// until leave_navigation_policy, `host` must live. Without a host the view
// does as WebKit does by default. Main thread.
void follow_navigation_policy(WebKitWebView* view, NavigationHost& host);
void leave_navigation_policy(WebKitWebView* view);

// The view's host, until leave_navigation_policy (nullptr: none).
NavigationHost* navigation_host(WebKitWebView* view);

}  // namespace orvane::shell::gtk
