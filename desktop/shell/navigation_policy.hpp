// Where a window's page may take it, the same for every backend: which
// navigations stay in the window, which go to the user's browser or mail
// program, which go nowhere, and what the reload of a window does. Plain
// C++; a backend describes what its engine asks (NavigationRequest) and does
// what comes back.
//
// The window's home is the address it was opened on, or the last external
// address the app loaded into it (the viewer's page). The viewer's origin is
// the home's origin, where a loopback name stands for any other: with a home
// of "http://127.0.0.1:<port>/", http on 127.0.0.1, localhost or [::1] with
// that same port counts as the viewer's, and nothing else does (not https,
// not another port, not another 127.x address). A home that is not plain
// http on a loopback name has only its own scheme, host and port.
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
};

enum class NavigationDecision {
    Stay,         // goes ahead where it was asked for
    OpenOutside,  // not in the window: handed to the user's default program for its scheme
    Reload,       // not loaded: the window reloads, as its reload key does
    Cancel,       // goes nowhere
};

// - A frame inside the page navigates as it likes: Stay.
// - RELOAD_ACTION_URL in the main frame: Reload when the page that asked is a
//   shell page, else Cancel (a viewer's page cannot reach the shell).
// - The main frame: Stay for the shell's and the history's loads, and for
//   the viewer's origin and the shell's pages whoever asks.
// - Otherwise (another origin in the main frame, any new window): with a user
//   gesture an http, https or mailto URL is OpenOutside; everything else is
//   Cancel (no gesture, or another scheme: file:, data:, javascript:, about:,
//   an application's own).
NavigationDecision decide_navigation(const NavigationRequest& request);

// What the reload of a window does, shown `current` (the main frame's
// address; empty when nothing was ever shown) with home `home`.
enum class ReloadAction {
    Reload,    // the engine reloads the page
    LoadHome,  // the window loads its home: it shows PAGE_STOPPED_PAGE, or nothing
};
ReloadAction decide_reload(std::string_view current, std::string_view home);

}  // namespace orvane::shell
