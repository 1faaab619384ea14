// Where a page may take its window, the same for every backend: origins,
// the viewer's loopback names, and the decision for each kind of request.
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane::shell {
namespace {

TEST(UrlOrigin, TakesSchemeHostAndPortOutOfAUrl) {
    const struct {
        const char* url;
        std::optional<UrlOrigin> origin;
    } cases[] = {
        {"http://127.0.0.1:17872/", UrlOrigin{"http", "127.0.0.1", 17872}},
        {"HTTP://LocalHost:80/a?b#c", UrlOrigin{"http", "localhost", 80}},
        {"http://example.com", UrlOrigin{"http", "example.com", 80}},
        {"https://example.com/x", UrlOrigin{"https", "example.com", 443}},
        {"http://[::1]:9/", UrlOrigin{"http", "[::1]", 9}},
        {"http://[::1]/", UrlOrigin{"http", "[::1]", 80}},
        // The user and password stand before the last '@'.
        {"http://127.0.0.1:17872@evil.example/", UrlOrigin{"http", "evil.example", 80}},
        {"http://a@b@127.0.0.1:5/", UrlOrigin{"http", "127.0.0.1", 5}},
        {"http://h:5?q", UrlOrigin{"http", "h", 5}},
        {"blob:http://127.0.0.1:5/0d1e", UrlOrigin{"http", "127.0.0.1", 5}},
        {"mailto:someone@example.com", UrlOrigin{"mailto", "", -1}},
        {"data:text/html,hi", UrlOrigin{"data", "", -1}},
        {"file:///etc/passwd", UrlOrigin{"file", "", -1}},
        {"orvane://localhost/reload", UrlOrigin{"orvane", "localhost", -1}},
        {"no scheme", std::nullopt},
        {":nothing", std::nullopt},
        {"1http://x/", std::nullopt},
        {"http://h:99999/", std::nullopt},
        {"http://h:8x/", std::nullopt},
        {"http://[::1/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto origin = url_origin(c.url);
        ASSERT_EQ(origin.has_value(), c.origin.has_value());
        if (origin) {
            EXPECT_EQ(*origin, *c.origin);
        }
    }
}

TEST(HomeOrigin, OnlyTheHomesOwnOriginIsTheViewers) {
    const std::string home = "http://127.0.0.1:17872/";
    const struct {
        const char* url;
        const char* home;
        bool in;
    } cases[] = {
        {"http://127.0.0.1:17872/notes?x=1", home.c_str(), true},
        {"blob:http://127.0.0.1:17872/2f", home.c_str(), true},
        // Other loopback names are other origins: another server may listen
        // there at the same port.
        {"http://localhost:17872/", home.c_str(), false},
        {"http://LOCALHOST:17872/", home.c_str(), false},
        {"http://[::1]:17872/", home.c_str(), false},
        {"blob:http://localhost:17872/2f", home.c_str(), false},
        {"http://127.0.0.1:17873/", home.c_str(), false},
        {"http://127.0.0.1/", home.c_str(), false},
        {"https://127.0.0.1:17872/", home.c_str(), false},
        {"http://127.0.0.2:17872/", home.c_str(), false},
        {"http://localhost.example:17872/", home.c_str(), false},
        {"http://127.0.0.1:17872@evil.example/", home.c_str(), false},
        {"ws://127.0.0.1:17872/", home.c_str(), false},
        {"file:///tmp/x", home.c_str(), false},
        {"http://127.0.0.1:5/", "http://localhost:5/", false},
        {"https://example.com/a", "https://example.com/", true},
        {"https://example.com:444/", "https://example.com/", false},
        {"http://example.com/", "https://example.com/", false},
        {"https://127.0.0.1:5/", "https://localhost:5/", false},
        // No home: nothing is in it.
        {"http://127.0.0.1:5/", "", false},
        {"orvane://localhost/x", "orvane://localhost/error.html", true},
    };
    for (const auto& c : cases) EXPECT_EQ(in_home_origin(c.url, c.home), c.in) << c.url << " from " << c.home;
}

TEST(NavigationPolicy, DecidesEachRequestOfAPage) {
    using enum NavigationDecision;
    using enum NavigationTarget;
    using enum NavigationCause;
    const char* home = "http://127.0.0.1:17872/";
    const char* viewer_page = "http://127.0.0.1:17872/notes";
    const char* stopped_page = "orvane://localhost/viewer-stopped.html?detail=x";
    const struct {
        const char* name;
        NavigationRequest request;
        NavigationDecision decision;
    } cases[] = {
        // The main frame, inside the viewer's origin and the shell's pages.
        {"a link within the viewer", {"http://127.0.0.1:17872/a", viewer_page, home, MainFrame, Page, true}, Stay},
        {"a script within the viewer", {"http://127.0.0.1:17872/a", viewer_page, home, MainFrame, Page, false}, Stay},
        {"the shell's own load", {"https://example.com/", "", home, MainFrame, Shell, false}, Stay},
        {"the shell's about:blank", {"about:blank", "", "", MainFrame, Shell, false}, Stay},
        {"the shell's own page", {"orvane://localhost/error.html", "", home, MainFrame, Shell, false}, Stay},
        {"back to a page shown", {"http://other.example/", viewer_page, home, MainFrame, History, false}, Stay},
        {"a shell page reloaded", {stopped_page, stopped_page, home, MainFrame, History, false}, Stay},
        // The shell's pages, asked for by a page.
        {"a shell page", {"orvane://localhost/index.html", viewer_page, home, MainFrame, Page, false}, Cancel},
        {"a shell page with a detail",
         {"orvane://localhost/viewer-stopped.html?detail=paste%20this", viewer_page, home, MainFrame, Page, false},
         Cancel},
        {"a shell page clicked", {"orvane://localhost/error.html", viewer_page, home, MainFrame, Page, true}, Cancel},
        {"back to a shell page", {stopped_page, viewer_page, home, MainFrame, History, false}, Cancel},
        // Other loopback names with the viewer's port.
        {"a script to localhost", {"http://localhost:17872/", viewer_page, home, MainFrame, Page, false}, Cancel},
        {"a script to [::1]", {"http://[::1]:17872/", viewer_page, home, MainFrame, Page, false}, Cancel},
        {"a link to localhost", {"http://localhost:17872/", viewer_page, home, MainFrame, Page, true}, OpenOutside},
        {"a link to [::1]", {"http://[::1]:17872/a", viewer_page, home, MainFrame, Page, true}, OpenOutside},
        // Blank documents.
        {"back to a blank page", {"about:blank", viewer_page, home, MainFrame, History, false}, Cancel},
        {"a blank page clicked", {"about:blank", viewer_page, home, MainFrame, Page, true}, Cancel},
        {"about:srcdoc", {"about:srcdoc", viewer_page, home, MainFrame, Page, false}, Cancel},
        {"a blank page from a shell page", {"about:blank", stopped_page, home, MainFrame, History, false}, Cancel},
        // Downloads, whatever their address.
        {"a data download", {"data:application/json,{}", viewer_page, home, MainFrame, Page, true, true}, Stay},
        {"a blob download",
         {"blob:http://127.0.0.1:17872/0d1e", viewer_page, home, MainFrame, Page, false, true},
         Stay},
        {"a download of another site",
         {"https://example.com/f.zip", viewer_page, home, MainFrame, Page, true, true},
         Stay},
        // The main frame, to another origin.
        {"a link to the web", {"https://example.com/a", viewer_page, home, MainFrame, Page, true}, OpenOutside},
        {"a plain http link", {"http://example.com/", viewer_page, home, MainFrame, Page, true}, OpenOutside},
        {"a mailto link", {"mailto:a@example.com", viewer_page, home, MainFrame, Page, true}, OpenOutside},
        {"a link to another port", {"http://127.0.0.1:9/", viewer_page, home, MainFrame, Page, true}, OpenOutside},
        {"a script to the web", {"https://example.com/", viewer_page, home, MainFrame, Page, false}, Cancel},
        {"a redirect away", {"http://example.com/", viewer_page, home, MainFrame, Page, false}, Cancel},
        {"a file link", {"file:///etc/passwd", viewer_page, home, MainFrame, Page, true}, Cancel},
        {"a data link", {"data:text/html,x", viewer_page, home, MainFrame, Page, true}, Cancel},
        {"a javascript link", {"javascript:alert(1)", viewer_page, home, MainFrame, Page, true}, Cancel},
        {"an app's own scheme", {"slack://open", viewer_page, home, MainFrame, Page, true}, Cancel},
        {"about:blank from the page", {"about:blank", viewer_page, home, MainFrame, Page, false}, Cancel},
        {"http without a host", {"http:///x", viewer_page, home, MainFrame, Page, true}, Cancel},
        // New windows.
        {"target=_blank clicked", {"https://example.com/", viewer_page, home, NewWindow, Page, true}, OpenOutside},
        {"target=_blank in the viewer",
         {"http://127.0.0.1:17872/b", viewer_page, home, NewWindow, Page, true},
         OpenOutside},
        {"mailto in a new window", {"mailto:a@example.com", viewer_page, home, NewWindow, Page, true}, OpenOutside},
        {"window.open without a gesture", {"https://example.com/", viewer_page, home, NewWindow, Page, false}, Cancel},
        {"a file in a new window", {"file:///tmp/x", viewer_page, home, NewWindow, Page, true}, Cancel},
        {"a shell page in a new window",
         {"orvane://localhost/index.html", viewer_page, home, NewWindow, Page, true},
         Cancel},
        // Frames inside the page keep to themselves.
        {"a frame of another origin", {"https://maps.example/", viewer_page, home, Subframe, Page, false}, Stay},
        // The shell page's reload button.
        {"reload from the shell's page",
         {"orvane://localhost/reload", stopped_page, home, MainFrame, Page, true},
         Reload},
        {"reload with a query", {"orvane://localhost/reload?x", stopped_page, home, MainFrame, Page, true}, Reload},
        {"reload asked by the viewer", {"orvane://localhost/reload", viewer_page, home, MainFrame, Page, true}, Cancel},
        {"reload asked by nobody known", {"orvane://localhost/reload", "", home, MainFrame, Page, false}, Cancel},
        {"reload in a new window", {"orvane://localhost/reload", stopped_page, home, NewWindow, Page, true}, Cancel},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.request), c.decision) << c.name;
}

TEST(ReloadPolicy, APageThatStoppedOrNothingShownBringsTheHomeBack) {
    const char* home = "http://127.0.0.1:17872/";
    const struct {
        const char* shown;
        const char* home;
        ReloadAction action;
    } cases[] = {
        {"http://127.0.0.1:17872/notes", home, ReloadAction::Reload},
        {"orvane://localhost/page-stopped.html", home, ReloadAction::LoadHome},
        {"orvane://localhost/page-stopped.html?x=1", home, ReloadAction::LoadHome},
        {"", home, ReloadAction::LoadHome},
        {"http://127.0.0.1:17872/notes#x", home, ReloadAction::Reload},
        // Any page that is not the viewer's: a shell page, a blank page,
        // another origin.
        {"orvane://localhost/error.html", home, ReloadAction::LoadHome},
        {"orvane://localhost/viewer-stopped.html", home, ReloadAction::LoadHome},
        {"about:blank", home, ReloadAction::LoadHome},
        {"http://localhost:17872/", home, ReloadAction::LoadHome},
        // The error window's home is its page.
        {"orvane://localhost/error.html", "orvane://localhost/error.html", ReloadAction::Reload},
        {"orvane://localhost/page-stopped.html", "orvane://localhost/index.html", ReloadAction::LoadHome},
        {"", "", ReloadAction::Reload},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_reload(c.shown, c.home), c.action) << c.shown << " / " << c.home;
}

TEST(MainFramePolicy, ShowsOnlyTheViewersOriginOrWhatTheShellLoaded) {
    const char* home = "http://127.0.0.1:17872/";
    const struct {
        const char* url;
        const char* own;
        bool may;
    } cases[] = {
        {"http://127.0.0.1:17872/notes", home, true},
        {"http://127.0.0.1:17872/notes", "", true},
        {"orvane://localhost/index.html", "orvane://localhost/index.html", true},
        {"orvane://localhost/index.html#top", "orvane://localhost/index.html", true},
        {"about:blank", "about:blank", true},
        {"about:blank", home, false},
        {"orvane://localhost/viewer-stopped.html?detail=x", "orvane://localhost/viewer-stopped.html", false},
        {"orvane://localhost/error.html", "orvane://localhost/index.html", false},
        {"http://localhost:17872/", home, false},
        {"http://[::1]:17872/", home, false},
        {"https://example.com/", home, false},
        {"https://example.com/", "", false},
        {"data:text/html,x", home, false},
    };
    for (const auto& c : cases) EXPECT_EQ(main_frame_may_show(c.url, home, c.own), c.may) << c.url << " / " << c.own;
}

}  // namespace
}  // namespace orvane::shell
