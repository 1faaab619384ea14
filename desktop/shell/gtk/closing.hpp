// The close of a window as a browser closes a page: the page's beforeunload
// runs first (WebKit's close request, webkit_web_view_try_close), and when
// the page asks to keep the user, the user is asked in the app's words
// (close_questions.hpp) whether to stay or leave. The answer comes
// back to the host: leave lets the window close, stay keeps it. A page that
// does not ask lets the window close at once; so does one whose web process
// is gone or does not answer (WebKit waits for it only briefly): no page
// keeps a window open against the user.
#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class CloseHost {
public:
    // The view's page lets its window close: it did not ask, the user chose
    // to leave, or it never answered.
    virtual void page_let_close(WebKitWebView* view) = 0;
    // The user chose to stay: the view's window stays as it is.
    virtual void page_kept(WebKitWebView* view) = 0;

protected:
    ~CloseHost() = default;
};

// Connects the question to a new view, with `host`; until
// leave_close_questions, `host` must live. A question the page asks while
// no close is under way (a reload, a navigation away) is asked in the same
// words and tells the host nothing. Main thread.
void ask_before_closing(WebKitWebView* view, CloseHost& host);
void leave_close_questions(WebKitWebView* view);

// Asks the view's page whether its window may close; the answer comes to
// the host, once. Asking again while the question is on screen changes
// nothing.
void request_close(WebKitWebView* view);

}  // namespace orvane::shell::gtk
