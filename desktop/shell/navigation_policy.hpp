// Where a window's page may take it, the same for every backend: which
// navigations stay in the window, which go to the user's browser or mail
// program, which go nowhere, and what the reload of a window does. Plain
// C++; a backend describes what its engine asks (NavigationRequest) and does
// what comes back.
//
// The window's home is the address it was opened on, or the last external
// address the app loaded into it (the viewer's page). The viewer's origin is
// exactly the home's origin: its scheme, host and port as the app wrote them.
// With a home of "http://127.0.0.1:<port>/" that is http on 127.0.0.1 with
// that port and nothing else: localhost and [::1] are other origins (another
// server may listen there at the same port), as are https, another port and
// another 127.x address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::shell {

// The shell's own pages the backends show by themselves, in the page set the
// app configures (relative to APP_ORIGIN): the page that says the web page
// stopped (its web process ended again within the settle time).
inline constexpr std::string_view PAGE_STOPPED_PAGE = "page-stopped.html";

// The address a shell page's reload button leads to: never loaded; taken
// from a shell page's main frame, it asks for the window's reload, as the
// reload key does.
inline constexpr std::string_view RELOAD_ACTION_URL = "orvane://localhost/reload";

// A URL's origin: lower-case scheme and host (an IPv6 host keeps its
// brackets), the port written or the scheme's default (80, 443; -1 for
// others). A URL without an authority (mailto:, data:) has an empty host.
// "blob:<url>" has the origin of <url>.
struct UrlOrigin {
    std::string scheme;
    std::string host;
    int port = -1;
    friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};
std::optional<UrlOrigin> url_origin(std::string_view url);

// Whether `url` is in the viewer's origin for a window whose home is `home`
// (the rule at the top of this file).
bool in_home_origin(std::string_view url, std::string_view home);

// Whether `url` is one of the shell's own pages (APP_ORIGIN).
bool is_shell_page(std::string_view url);

// Who asked for the navigation.
enum class NavigationCause {
    Shell,    // the shell itself: a window's address, a page it shows, the reload key's load
    History,  // a reload or a move through the window's history, to a page it has shown
    Page,     // the page: a link, a form, a script, a redirect
};

// Where the navigation would show its page.
enum class NavigationTarget {
    MainFrame,  // in place of the window's page
    Subframe,   // inside a frame of the page; the page keeps the window
    NewWindow,  // a window of its own (target=_blank, window.open)
};

struct NavigationRequest {
    std::string_view url;     // where to
    std::string_view source;  // the address of the page that asked (empty: unknown)
    std::string_view home;    // the window's home
    NavigationTarget target = NavigationTarget::MainFrame;
    NavigationCause cause = NavigationCause::Page;
    bool user_gesture = false;  // the user started it: a click, a key, a form sent
    bool download = false;      // the page asks to save the address, not to show it (a link with download)
};

enum class NavigationDecision {
    Stay,         // goes ahead where it was asked for
    OpenOutside,  // not in the window: handed to the user's default program for its scheme
    Reload,       // not loaded: the window reloads, as its reload key does
    Cancel,       // goes nowhere
};

// - A frame inside the page navigates as it likes: Stay. A download is
//   never refused: Stay (what is saved never becomes a page).
// - RELOAD_ACTION_URL in the main frame: Reload when the page that asked is a
//   shell page, else Cancel (a viewer's page cannot reach the shell).
// - The main frame: Stay for the shell's loads. A blank document (about:)
//   is Cancel for anything else. A shell page is Stay for a move through
//   the history from a shell page (its reload included), else Cancel: the
//   app's pages open only when the app opens them. Stay for the rest of
//   the history's loads and for the viewer's origin whoever asks.
// - Otherwise (another origin in the main frame, any new window): with a user
//   gesture an http, https or mailto URL is OpenOutside; everything else is
//   Cancel (no gesture, or another scheme: file:, data:, javascript:, about:,
//   an application's own).
NavigationDecision decide_navigation(const NavigationRequest& request);

// A blank document: about:blank, about:srcdoc and every other about: address.
bool is_blank_document(std::string_view url);

// Whether the main frame may show `url` at all, whoever started its load: an
// address of the viewer's origin (home `home`), or the address the shell
// itself loaded last (`own`, compared without its fragment). A backend that
// cannot tell a frame's navigation from the main frame's lets the page's
// through and stops any main-frame load this refuses.
bool main_frame_may_show(std::string_view url, std::string_view home, std::string_view own);

// What the reload of a window does, shown `current` (the main frame's
// address; empty when nothing was ever shown) with home `home`.
enum class ReloadAction {
    Reload,    // the engine reloads the page: one of the home's origin
    LoadHome,  // the window loads its home: it shows PAGE_STOPPED_PAGE, a page of another origin (a shell
               // page, a blank page), or nothing
};
ReloadAction decide_reload(std::string_view current, std::string_view home);

}  // namespace orvane::shell
