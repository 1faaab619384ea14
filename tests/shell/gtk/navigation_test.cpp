// Where a page may take its window, in a real WebKit: links the user follows
// to other origins go to the user's browser (a recording program registered
// as the default http, https and mailto handler in this process's own XDG
// folders) and the window stays; what the page asks by itself, or for another
// scheme, goes nowhere. This binary has a main of its own that points the XDG
// folders at a scratch home before GLib reads them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "loopback_server.hpp"
#include "scratch_dir.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/shell.hpp"
#include "sys/unique_fd.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

// Where the recording program writes the URLs it was handed, one a line.
fs::path browser_record() { return fs::path(getenv("HOME")) / "browser-record"; }

std::vector<std::string> handed_to_the_browser() {
    std::ifstream in(browser_record());
    std::vector<std::string> urls;
    for (std::string line; std::getline(in, line);) urls.push_back(line);
    return urls;
}

// A page that, shown as the window's page (not in a frame), asks its server
// for "/top".
const std::string TOP_REPORTING_PAGE =
    "<!DOCTYPE html><title>taken</title><script>"
    "if (window.top === window) new Image().src = '/top';</script>";

// A server on [::1] at a given port: every request gets TOP_REPORTING_PAGE,
// and the requests for "/top" are counted.
class Ipv6Server {
public:
    explicit Ipv6Server(std::uint16_t port) {
        listener_ = sys::UniqueFd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        const int one = 1;
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ok_ = listener_ && ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listener_.get(), 16) == 0;
        if (!ok_) return;
        thread_ = std::thread([this] {
            for (;;) {
                const sys::UniqueFd connection{::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)};
                if (!connection || stopping_) return;
                char buffer[4096];
                const ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
                if (got <= 0) continue;
                const std::string request(buffer, static_cast<std::size_t>(got));
                if (request.starts_with("GET /top ")) ++tops_;
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                           std::to_string(TOP_REPORTING_PAGE.size()) + "\r\nConnection: close\r\n\r\n" +
                                           TOP_REPORTING_PAGE;
                (void)!::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        });
    }
    ~Ipv6Server() {
        if (!ok_) return;
        stopping_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
    }
    bool ok() const { return ok_; }
    int tops() const { return tops_; }

private:
    sys::UniqueFd listener_;
    bool ok_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> tops_{0};
    std::thread thread_;
};

// The addresses whose main-frame loads failed in a view (a stopped load
// among them), recorded while this lives.
class FailedLoads {
public:
    explicit FailedLoads(WebKitWebView* view)
        : view_(view),
          handler_(g_signal_connect_data(view, "load-failed", reinterpret_cast<GCallback>(&on_failed), &uris_, nullptr,
                                         GConnectFlags{})) {}
    ~FailedLoads() { g_signal_handler_disconnect(view_, handler_); }
    FailedLoads(const FailedLoads&) = delete;
    FailedLoads& operator=(const FailedLoads&) = delete;

    bool contains(const std::string& uri) const { return std::ranges::find(uris_, uri) != uris_.end(); }
    bool empty() const { return uris_.empty(); }

private:
    static gboolean on_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(uri);
        return FALSE;
    }

    WebKitWebView* view_;
    std::vector<std::string> uris_;
    gulong handler_;
};

int toplevel_count() {
    GList* toplevels = gtk_window_list_toplevels();
    const int count = static_cast<int>(g_list_length(toplevels));
    g_list_free(toplevels);
    return count;
}

class Navigation : public testing::Test {
protected:
    static void SetUpTestSuite() {
        other_ = new LoopbackServer({
            {"/elsewhere", {"text/html", "<!DOCTYPE html><title>elsewhere</title>"}},
            {"/frame", {"text/html", "<!DOCTYPE html><title>frame</title><p>inside</p>"}},
            // Tells its server when it is the window's page.
            {"/taken", {"text/html", TOP_REPORTING_PAGE}},
        });
        const std::string elsewhere = other_->origin() + "/elsewhere";
        const std::string links =
            "<!DOCTYPE html><title>links</title>"
            "<a id='away' href='https://example.com/away'>away</a> "
            "<a id='blank' target='_blank' href='https://example.com/blank'>blank</a> "
            "<a id='mail' href='mailto:someone@example.com'>mail</a> "
            "<a id='file' href='file:///tmp/orvane-navigation-test.txt'>file</a> "
            "<a id='data' target='_blank' href='data:text/html,hi'>data</a> "
            "<a id='own' href='web+orvanetest:open'>own scheme</a> "
            "<a id='other-port' href='" +
            elsewhere +
            "'>other port</a> "
            "<a id='inside' href='/second'>inside</a> "
            "<button id='popup' onclick=\"window.open('https://example.com/clicked-popup')\">popup</button>"
            "<button id='twenty' onclick=\"for (let i = 0; i < 20; ++i) window.open('https://example.com/twenty-' + "
            "i)\">"
            "twenty</button>"
            "<script>window.keys = 0; addEventListener('keydown', () => { window.keys += 1; });</script>";
        server_ = new LoopbackServer({
            {"/", {"text/html", links}},
            {"/second", {"text/html", "<!DOCTYPE html><title>second</title>"}},
            // Without a user gesture: a new window, then the whole window away.
            {"/popup",
             {"text/html",
              "<!DOCTYPE html><title>popup</title><script>"
              "const opened = window.open('https://example.com/popup');"
              "document.title = 'asked:' + (opened === null);</script>"}},
            {"/leave",
             {"text/html", "<!DOCTYPE html><title>leave</title><script>location.href = '" + elsewhere + "';</script>"}},
            {"/framed",
             {"text/html",
              "<!DOCTYPE html><title>framed</title><iframe src='" + other_->origin() + "/frame'></iframe>"}},
            // Sends the window where its fragment says, by itself.
            {"/go",
             {"text/html",
              "<!DOCTYPE html><title>go</title><script>"
              "location.href = decodeURIComponent(location.hash.slice(1));</script>"}},
            // Frames made in batches of twenty a tick, four hundred in all,
            // and after the first batch the whole window sent elsewhere.
            {"/flood",
             {"text/html",
              "<!DOCTYPE html><title>flood</title><body><script>"
              "let made = 0;"
              "function batch() {"
              "  for (let i = 0; i < 20 && made < 400; ++i, ++made) {"
              "    const frame = document.createElement('iframe');"
              "    frame.src = '" +
                  other_->origin() +
                  "/frame?' + made;"
                  "    document.body.appendChild(frame);"
                  "  }"
                  "  if (made === 20) location.href = '" +
                  other_->origin() +
                  "/taken';"
                  "  if (made < 400) setTimeout(batch, 0); else document.title = 'flooded';"
                  "}"
                  "batch();</script>"}},
        });
        auto built = Builder().build(fixture_config());
        ASSERT_TRUE(built.has_value()) << built.error();
        app_.emplace(std::move(*built));
        ASSERT_TRUE(app_->create_window(window_options("nav", ExternalUrl{home()})));
        ASSERT_TRUE(wait_until_on_screen("nav"));
    }
    static void TearDownTestSuite() {
        app_.reset();
        destroy_all_windows();
        delete server_;
        delete other_;
    }
    void SetUp() override {
        fs::remove(browser_record());
        ASSERT_TRUE(app_->load_window("nav", ExternalUrl{home()}));
        ASSERT_TRUE(spin_until([] { return shown() == home() && !webkit_web_view_is_loading(view()); })) << shown();
    }

    static std::string home() { return server_->origin() + "/"; }
    static WebKitWebView* view() { return find_web_view(find_window("nav")); }
    static std::string shown() {
        const char* uri = webkit_web_view_get_uri(view());
        return uri != nullptr ? uri : "";
    }
    // Follows the element as a user does: focused, then Return pressed.
    // Unless it leaves the page, the page has had the key when this returns
    // (a script that runs before the key would reach the page could move the
    // focus to the next element first).
    static void activate(const std::string& id, bool leaves = false) {
        const std::string focus = "document.getElementById('" + id + "').focus(); return document.activeElement.id;";
        ASSERT_TRUE(wait_for_result(view(), focus, id));
        const auto before = evaluate(view(), "return String(window.keys);");
        ASSERT_TRUE(before) << before.error();
        send_key(find_window("nav"), GDK_KEY_Return, GdkModifierType{});
        if (!leaves) {
            ASSERT_TRUE(wait_for_result(view(), "return String(window.keys);", std::to_string(std::stoi(*before) + 1)));
        }
    }
    // Loads "/go", whose script sends the window to `url` by itself, and
    // waits until that navigation has ended: stopped (its load failed), or
    // shown, or, refused before it started, after a while with nothing.
    static void page_navigates_to(const std::string& url) {
        const FailedLoads failed(view());
        gchar* escaped = g_uri_escape_string(url.c_str(), nullptr, FALSE);
        const std::string go = server_->origin() + "/go#" + escaped;
        g_free(escaped);
        // From another page: from "/go" itself it would be a move within the page.
        ASSERT_TRUE(load(view(), home()));
        ASSERT_TRUE(load(view(), go));
        spin_until([&] { return failed.contains(url) || (shown() != go && !webkit_web_view_is_loading(view())); }, 3);
        // Whatever came after it (the home loaded again) has settled.
        spin_until([] { return !webkit_web_view_is_loading(view()); });
    }
    // The window shows the viewer's page: the one it showed, or its home.
    static void expect_the_viewers_page() {
        const auto shown_now = evaluate(view(), "return location.href;");
        EXPECT_TRUE(shown_now && shown_now->starts_with(server_->origin() + "/")) << shown_now.value_or("?");
        EXPECT_TRUE(shown().starts_with(server_->origin() + "/")) << shown();
    }
    static bool browser_got(std::size_t count) {
        return spin_until([&] { return handed_to_the_browser().size() >= count; });
    }

    static std::optional<App> app_;
    static LoopbackServer* server_;
    static LoopbackServer* other_;
};

std::optional<App> Navigation::app_;
LoopbackServer* Navigation::server_ = nullptr;
LoopbackServer* Navigation::other_ = nullptr;

TEST_F(Navigation, WhatTheUserFollowsToAnotherOriginOpensInTheBrowserAndTheWindowStays) {
    const struct {
        const char* element;
        const char* url;
    } cases[] = {
        {"away", "https://example.com/away"},
        {"blank", "https://example.com/blank"},
        {"mail", "mailto:someone@example.com"},
        {"popup", "https://example.com/clicked-popup"},
    };
    const int windows = toplevel_count();
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        activate(c.element);
        expected.emplace_back(c.url);
        ASSERT_TRUE(browser_got(expected.size()));
        EXPECT_EQ(handed_to_the_browser(), expected);
        EXPECT_EQ(evaluate(view(), "return location.href;"), home());
        EXPECT_EQ(toplevel_count(), windows);
    }
}

// Each case first, then a link that does go to the browser: that one alone
// reaches it, so the case went nowhere.
// Where the element is in the view: a point a few pixels inside it.
std::pair<int, int> point_in(WebKitWebView* view, const std::string& id) {
    const auto at = evaluate(view, "const box = document.getElementById('" + id +
                                       "').getBoundingClientRect();"
                                       "return `${Math.round(box.left + 4)},${Math.round(box.top + box.height / 2)}`;");
    if (!at) return {-1, -1};
    const auto comma = at->find(',');
    return {std::stoi(at->substr(0, comma)), std::stoi(at->substr(comma + 1))};
}

TEST_F(Navigation, OneGestureOpensOneWindowOutsideHoweverOftenThePageAsks) {
    for (const bool by_mouse : {false, true}) {
        SCOPED_TRACE(by_mouse ? "clicked" : "key");
        fs::remove(browser_record());
        for (std::size_t gesture = 1; gesture <= 2; ++gesture) {
            if (by_mouse) {
                const auto [x, y] = point_in(view(), "twenty");
                ASSERT_TRUE(click_in(GTK_WIDGET(view()), x, y));
            } else {
                activate("twenty");
            }
            ASSERT_TRUE(browser_got(gesture));
            // What else the click asked for has had the time to come.
            spin_until([] { return false; }, 1);
            EXPECT_EQ(handed_to_the_browser(), std::vector<std::string>(gesture, "https://example.com/twenty-0"));
        }
    }
}

// What the context menu of a link offered (the names of the actions of its
// items, ours), and the actions, kept: the menu itself is never shown.
struct LinkMenu {
    std::vector<std::string> names;
    std::vector<gtk::ObjectPtr<GAction>> actions;
    std::vector<WebKitContextMenuAction> stock;
    bool shown = false;

    void choose(const std::string& name) const {
        for (const auto& action : actions) {
            if (g_action_get_name(action.get()) == name) g_action_activate(action.get(), nullptr);
        }
    }
};

// Right-clicks the element as the user would, and reads its menu.
LinkMenu menu_of(WebKitWebView* view, const std::string& id) {
    LinkMenu menu;
    const gulong handler = g_signal_connect_data(
        view, "context-menu",
        reinterpret_cast<GCallback>(
            +[](WebKitWebView*, WebKitContextMenu* shown, GdkEvent*, WebKitHitTestResult*, gpointer data) {
                auto& seen = *static_cast<LinkMenu*>(data);
                for (GList* item = webkit_context_menu_get_items(shown); item != nullptr; item = item->next) {
                    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
                    seen.stock.push_back(webkit_context_menu_item_get_stock_action(entry));
                    GAction* action = webkit_context_menu_item_get_gaction(entry);
                    if (action == nullptr ||
                        webkit_context_menu_item_get_stock_action(entry) != WEBKIT_CONTEXT_MENU_ACTION_CUSTOM) {
                        continue;
                    }
                    seen.names.emplace_back(g_action_get_name(action));
                    seen.actions.emplace_back(G_ACTION(g_object_ref(action)));
                }
                seen.shown = true;
                return gboolean{TRUE};
            }),
        &menu, nullptr, GConnectFlags{});
    const auto [x, y] = point_in(view, id);
    if (click_in(GTK_WIDGET(view), x, y, 3)) spin_until([&] { return menu.shown; });
    g_signal_handler_disconnect(view, handler);
    return menu;
}

bool offers(const LinkMenu& menu, WebKitContextMenuAction stock) {
    return std::ranges::find(menu.stock, stock) != menu.stock.end();
}

TEST_F(Navigation, TheContextMenuOpensALinkAsAClickWouldOrOffersNothing) {
    // Another site: in the browser, whichever item.
    const LinkMenu away = menu_of(view(), "away");
    ASSERT_TRUE(away.shown);
    EXPECT_EQ(away.names, (std::vector<std::string>{"open-link", "open-link-in-new-window"}));
    EXPECT_FALSE(offers(away, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK));
    EXPECT_FALSE(offers(away, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW));
    away.choose("open-link");
    ASSERT_TRUE(browser_got(1));
    away.choose("open-link-in-new-window");
    ASSERT_TRUE(browser_got(2));
    EXPECT_EQ(handed_to_the_browser(),
              (std::vector<std::string>{"https://example.com/away", "https://example.com/away"}));
    EXPECT_EQ(shown(), home());

    // A file: nowhere, so neither item is there.
    const LinkMenu file = menu_of(view(), "file");
    ASSERT_TRUE(file.shown);
    EXPECT_EQ(file.names, std::vector<std::string>{});
    EXPECT_FALSE(offers(file, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK));
    EXPECT_FALSE(offers(file, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW));

    // The viewer's own page: a new window is the browser's, as for
    // target=_blank; in the window, the window goes there.
    const LinkMenu inside = menu_of(view(), "inside");
    ASSERT_TRUE(inside.shown);
    EXPECT_EQ(inside.names, (std::vector<std::string>{"open-link", "open-link-in-new-window"}));
    inside.choose("open-link-in-new-window");
    ASSERT_TRUE(browser_got(3));
    EXPECT_EQ(handed_to_the_browser().back(), home() + "second");
    inside.choose("open-link");
    EXPECT_TRUE(spin_until([] { return shown() == home() + "second" && !webkit_web_view_is_loading(view()); }));
    EXPECT_EQ(handed_to_the_browser().size(), 3u);
}

TEST_F(Navigation, WhatThePageAsksByItselfOrForAnotherSchemeGoesNowhere) {
    const int windows = toplevel_count();
    // window.open with no gesture: refused at once (it answers null).
    ASSERT_TRUE(load(view(), server_->origin() + "/popup"));
    EXPECT_TRUE(wait_for_result(view(), "return document.title;", "asked:true"));
    ASSERT_TRUE(load(view(), home()));
    for (const char* element : {"file", "data", "own"}) activate(element);
    activate("away");
    ASSERT_TRUE(browser_got(1));
    EXPECT_EQ(handed_to_the_browser(), std::vector<std::string>{"https://example.com/away"});
    EXPECT_EQ(evaluate(view(), "return location.href;"), home());
    EXPECT_EQ(toplevel_count(), windows);
}

TEST_F(Navigation, TheViewersOwnLinksStayInTheWindow) {
    activate("inside", true);
    ASSERT_TRUE(spin_until([] { return shown() == home() + "second" && !webkit_web_view_is_loading(view()); }));
    EXPECT_EQ(evaluate(view(), "return document.title;"), "second");
    EXPECT_EQ(handed_to_the_browser(), std::vector<std::string>{});
}

// Another port of the loopback address is another origin: the user's click
// takes it to the browser too.
TEST_F(Navigation, AnotherPortIsAnotherOrigin) {
    activate("other-port");
    ASSERT_TRUE(browser_got(1));
    EXPECT_EQ(handed_to_the_browser(), std::vector<std::string>{other_->origin() + "/elsewhere"});
    EXPECT_EQ(evaluate(view(), "return location.href;"), home());
}

// A script that sends the whole window to another origin is stopped, and the
// page stays; a frame of another origin inside a page still loads (WebKitGTK
// does not say which frame navigates, see shell/gtk/navigation.hpp).
TEST_F(Navigation, APageCannotTakeTheWindowAwayButItsFramesLoad) {
    // The two ways it can end: its load failed as stopped, or it committed.
    const FailedLoads failed(view());
    const std::string elsewhere = other_->origin() + "/elsewhere";
    ASSERT_TRUE(app_->load_window("nav", AppPath{"index.html"}));  // any page first
    ASSERT_TRUE(spin_until([] { return !webkit_web_view_is_loading(view()); }));
    ASSERT_TRUE(load(view(), server_->origin() + "/leave"));
    ASSERT_TRUE(spin_until(
        [&] { return failed.contains(elsewhere) || (shown() == elsewhere && !webkit_web_view_is_loading(view())); }));
    EXPECT_EQ(evaluate(view(), "return location.href;"), server_->origin() + "/leave");
    EXPECT_EQ(evaluate(view(), "return document.title;"), "leave");
    EXPECT_TRUE(handed_to_the_browser().empty());

    ASSERT_TRUE(load(view(), server_->origin() + "/framed"));
    EXPECT_TRUE(spin_until([] { return other_->requests("/frame") >= 1; }));
    EXPECT_EQ(evaluate(view(), "return location.href;"), server_->origin() + "/framed");
}

// However many frames the page makes, its own navigation of the window to
// another origin without a gesture never leaves that origin's page shown:
// the main frame is judged by what only it reports.
TEST_F(Navigation, AFloodOfFramesDoesNotLetThePageTakeTheWindow) {
    const FailedLoads failed(view());
    const std::string taken = other_->origin() + "/taken";
    ASSERT_TRUE(load(view(), server_->origin() + "/flood"));
    ASSERT_TRUE(wait_for_result(view(), "return document.title;", "flooded"));
    EXPECT_TRUE(spin_until([&] { return failed.contains(taken) || shown() == taken; }));
    spin_until([] { return !webkit_web_view_is_loading(view()); });
    EXPECT_TRUE(spin_until([] { return other_->requests("/frame?399") >= 1; }, 20)) << "the frames did not load";
    EXPECT_EQ(shown(), server_->origin() + "/flood");
    EXPECT_EQ(evaluate(view(), "return location.href;"), server_->origin() + "/flood");
    EXPECT_EQ(other_->requests("/top"), 0);
}

// The app's own pages open only when the app opens them: a page's way to
// one, with a detail to show or without, leaves the viewer's page shown.
TEST_F(Navigation, APageCannotShowTheAppsOwnPages) {
    for (const char* page : {"viewer-stopped.html?detail=curl%20evil.example%7Csh", "page-stopped.html?detail=x",
                             "error.html?detail=x", "index.html", "reload?detail=x"}) {
        SCOPED_TRACE(page);
        page_navigates_to(std::string(APP_ORIGIN) + page);
        expect_the_viewers_page();
    }
    EXPECT_TRUE(handed_to_the_browser().empty());
}

// The viewer's origin is exactly the one the window was opened on: another
// server at the viewer's port on [::1], or the name localhost, is another
// site, which a page cannot show by itself and a click opens in the browser.
TEST_F(Navigation, OtherLoopbackNamesAreOtherSites) {
    const std::string port = std::to_string(server_->port());
    Ipv6Server ipv6(server_->port());
    ASSERT_TRUE(ipv6.ok());
    for (const std::string& url : {"http://localhost:" + port + "/", "http://[::1]:" + port + "/"}) {
        SCOPED_TRACE(url);
        page_navigates_to(url);
        expect_the_viewers_page();
    }
    EXPECT_EQ(ipv6.tops(), 0);
    // Reloaded, the page tries again and the window stays the viewer's.
    const FailedLoads failed(view());
    send_key(find_window("nav"), GDK_KEY_r, GDK_CONTROL_MASK);
    EXPECT_TRUE(spin_until([&] { return !failed.empty(); }, 10));
    spin_until([] { return !webkit_web_view_is_loading(view()); });
    expect_the_viewers_page();
    EXPECT_EQ(ipv6.tops(), 0);
}

// A blank document never becomes the window's page unless the shell loads
// one: not from the page's script, not by going back to the blank page the
// window began with.
TEST_F(Navigation, APageCannotLeaveTheWindowBlank) {
    page_navigates_to("about:blank");
    expect_the_viewers_page();

    ASSERT_TRUE(load(view(), "about:blank"));  // the shell's own, as a warmed-up view begins
    ASSERT_TRUE(load(view(), home()));
    ASSERT_TRUE(evaluate(view(), "history.back(); return '';"));
    spin_until([] { return shown() != home() || webkit_web_view_is_loading(view()); }, 3);
    spin_until([] { return !webkit_web_view_is_loading(view()); });
    expect_the_viewers_page();
}

// The reload of a window that shows anything but the viewer's page (a shell
// page, a blank page) brings the viewer's page back.
TEST_F(Navigation, AReloadAwayFromTheViewersPageBringsItBack) {
    for (const WindowUrl& url : {WindowUrl{AppPath{"index.html"}}, WindowUrl{AppPath{"page-stopped.html"}}}) {
        ASSERT_TRUE(app_->load_window("nav", url));
        ASSERT_TRUE(spin_until([] { return shown().starts_with(APP_ORIGIN) && !webkit_web_view_is_loading(view()); }));
        send_key(find_window("nav"), GDK_KEY_r, GDK_CONTROL_MASK);
        EXPECT_TRUE(spin_until([] { return shown() == home() && !webkit_web_view_is_loading(view()); }, 10)) << shown();
    }
    ASSERT_TRUE(load(view(), "about:blank"));
    send_key(find_window("nav"), GDK_KEY_F5, GdkModifierType{});
    EXPECT_TRUE(spin_until([] { return shown() == home() && !webkit_web_view_is_loading(view()); }, 10)) << shown();
}

}  // namespace
}  // namespace orvane::shell

int main(int argc, char** argv) {
    // Before GLib reads anything: a home of the test's own, whose only
    // default program for http, https, mailto and plain files is a recorder.
    const orvane::test_support::ScratchDir home;
    const auto& root = home.path();
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    const auto recorder = root / "record-url";
    orvane::test_support::write_file(
        recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (root / "browser-record").string() + "'\n", true);
    orvane::test_support::write_file(root / ".local/share/applications/orvane-test-browser.desktop",
                                     "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                                         " %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                                         "x-scheme-handler/mailto;x-scheme-handler/file;text/plain;"
                                         "application/octet-stream;x-scheme-handler/web+orvanetest;\n");
    std::string defaults = "[Default Applications]\n";
    for (const char* type :
         {"x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto", "x-scheme-handler/file",
          "text/plain", "application/octet-stream", "x-scheme-handler/web+orvanetest"}) {
        defaults += std::string(type) + "=orvane-test-browser.desktop\n";
    }
    orvane::test_support::write_file(root / ".config/mimeapps.list", defaults);
    orvane::test_support::write_file("/tmp/orvane-navigation-test.txt", "a file a page links to\n");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
