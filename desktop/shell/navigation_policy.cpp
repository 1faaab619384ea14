/*
 * Decides where a navigation goes and what a reload does, from the addresses and flags it is
 * given. url_origin splits a URL into scheme, host and port; the predicates compare such origins,
 * and decide_navigation and decide_reload apply them in an order where the first match wins. An
 * address that cannot be parsed has no origin, so it matches neither the home nor the shell's
 * pages. Nothing is stored between calls.
 */
#include "shell/navigation_policy.hpp"

#include <charconv>
#include <cstddef>

#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

constexpr std::string_view SHELL_SCHEME = "orvane";
constexpr std::string_view SHELL_HOST = "localhost";
// is_shell_page compares the two parts above separately; this stops the build if APP_ORIGIN
// changes without them.
static_assert(APP_ORIGIN == "orvane://localhost/");

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = ascii_lower(c);
    return result;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1 cannot collide with a written port, which url_origin limits to 0 to 65535.
int default_port(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return -1;
}

// The URL without its fragment and query, for comparing addresses.
std::string_view without_query(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

}  // namespace

std::optional<UrlOrigin> url_origin(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return std::nullopt;
    for (const char c : url.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    UrlOrigin origin{lower(url.substr(0, colon)), "", -1};
    std::string_view rest = url.substr(colon + 1);
    // The inner URL supplies the whole origin; "blob:null/1" leaves "null/1", which has no colon
    // and so no origin.
    if (origin.scheme == "blob") return url_origin(rest);
    origin.port = default_port(origin.scheme);
    if (!rest.starts_with("//")) return origin;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The user and password come before the last '@'.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host has colons of its own, so its port is looked for only after the bracket.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':')) return std::nullopt;
            port = after.substr(1);
        }
    } else if (const std::size_t port_colon = authority.find(':'); port_colon != std::string_view::npos) {
        host = authority.substr(0, port_colon);
        port = authority.substr(port_colon + 1);
    }
    origin.host = lower(host);
    if (!port.empty()) {
        int number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        // The whole text has to be a number in range: "80x" stops early and "99999" is too large,
        // and both leave the URL without an origin.
        if (error != std::errc{} || end != port.data() + port.size() || number < 0 || number > 65535) {
            return std::nullopt;
        }
        origin.port = number;
    }
    return origin;
}

bool in_home_origin(std::string_view url, std::string_view home) {
    const auto target = url_origin(url);
    const auto own = url_origin(home);
    // Without a host, two unrelated data: URLs would compare equal, so such a home matches
    // nothing.
    if (!target || !own || own->host.empty()) return false;
    return *target == *own;
}

bool is_shell_page(std::string_view url) {
    const auto origin = url_origin(url);
    return origin && origin->scheme == SHELL_SCHEME && origin->host == SHELL_HOST;
}

bool is_blank_document(std::string_view url) {
    const auto origin = url_origin(url);
    return origin && origin->scheme == "about";
}

bool main_frame_may_show(std::string_view url, std::string_view home, std::string_view own) {
    if (in_home_origin(url, home)) return true;
    // An empty `own` means the shell has loaded nothing yet; without this test an empty `url`
    // would equal it.
    return !own.empty() && without_fragment(url) == without_fragment(own);
}

NavigationDecision decide_navigation(const NavigationRequest& request) {
    if (request.target == NavigationTarget::Subframe || request.download) return NavigationDecision::Stay;
    if (request.target == NavigationTarget::MainFrame) {
        // Comes before the shell-page rule below, which also matches this address but never gives
        // Reload.
        if (without_query(request.url) == RELOAD_ACTION_URL) {
            return is_shell_page(request.source) ? NavigationDecision::Reload : NavigationDecision::Cancel;
        }
        if (request.cause == NavigationCause::Shell) return NavigationDecision::Stay;
        if (is_blank_document(request.url)) return NavigationDecision::Cancel;
        if (is_shell_page(request.url)) {
            const bool among_own = request.cause == NavigationCause::History && is_shell_page(request.source);
            return among_own ? NavigationDecision::Stay : NavigationDecision::Cancel;
        }
        if (request.cause == NavigationCause::History || in_home_origin(request.url, request.home)) {
            return NavigationDecision::Stay;
        }
    }
    // A new window comes straight here, so even one to an http home's own origin needs a gesture
    // and then opens outside.
    if (!request.user_gesture) return NavigationDecision::Cancel;
    const auto origin = url_origin(request.url);
    if (!origin) return NavigationDecision::Cancel;
    const bool outside = ((origin->scheme == "http" || origin->scheme == "https") && !origin->host.empty()) ||
                         origin->scheme == "mailto";
    return outside ? NavigationDecision::OpenOutside : NavigationDecision::Cancel;
}

ReloadAction decide_reload(std::string_view current, std::string_view home) {
    if (home.empty()) return ReloadAction::Reload;
    // Tested before the origin: when the home is itself a shell page, the stopped page shares its
    // origin, and a plain reload would only show the stopped page again.
    if (is_shell_page(current) && without_query(current) == std::string(APP_ORIGIN).append(PAGE_STOPPED_PAGE)) {
        return ReloadAction::LoadHome;
    }
    return in_home_origin(current, home) ? ReloadAction::Reload : ReloadAction::LoadHome;
}

}  // namespace orvane::shell
