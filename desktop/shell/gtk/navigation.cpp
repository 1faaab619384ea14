#include "shell/gtk/navigation.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "shell/backend.hpp"
#include "shell/gtk/context_menu.hpp"
#include "shell/gtk/download_limit.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/user_gesture.hpp"
#include "shell/gtk/window.hpp"
#include "shell/navigation_policy.hpp"

namespace orvane::shell::gtk {
namespace {

constexpr const char* HOST_KEY = "orvane-navigation-host";
constexpr const char* COMMITTED_KEY = "orvane-committed-address";

NavigationHost* host_of(WebKitWebView* view) {
    return static_cast<NavigationHost*>(g_object_get_data(G_OBJECT(view), HOST_KEY));
}

NavigationCause cause_of(WebKitWebView* view, WebKitNavigationAction* action, const char* uri) {
    if (take_own_load(view, uri)) return NavigationCause::Shell;
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationCause::History;
        default:
            return NavigationCause::Page;
    }
}

// data: and blob: addresses: where a page's download comes from (a link
// with download), which WebKitGTK's decision does not tell from a navigation.
// Let through, such a load of the main frame is stopped all the same.
bool may_be_download(const char* uri) {
    const auto origin = url_origin(uri);
    return origin && (origin->scheme == "data" || std::string_view(uri).starts_with("blob:"));
}

void open_outside_or_tell(const char* uri) {
    if (auto opened = open_outside(uri); !opened) {
        std::fprintf(stderr, "Orvane: could not open %s: %s\n", uri, opened.error().c_str());
    }
}

// Out of the policy signal's emission: the reload loads into the view.
gboolean on_reload_due(gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    if (NavigationHost* host = host_of(view)) host->reload_asked(view);
    return G_SOURCE_REMOVE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    NavigationHost* found = host_of(view);
    if (found == nullptr) return FALSE;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    NavigationHost& host = *found;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) uri = "";
    const char* shown = webkit_web_view_get_uri(view);
    const std::string home = host.home_of(view);
    const NavigationRequest request{
        .url = uri,
        .source = shown != nullptr ? shown : "",
        .home = home,
        .target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationTarget::NewWindow
                                                                        : NavigationTarget::MainFrame,
        .cause = cause_of(view, action, uri),
        .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
    };
    // What the user or the shell asked for may become a download of theirs.
    if (request.user_gesture || request.cause == NavigationCause::Shell) note_gesture_navigation(view, uri);
    switch (decide_navigation(request)) {
        case NavigationDecision::Stay:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationDecision::OpenOutside:
            webkit_policy_decision_ignore(decision);
            // One gesture, one window outside.
            if (take_user_gesture(view)) open_outside_or_tell(uri);
            return TRUE;
        case NavigationDecision::Reload:
            webkit_policy_decision_ignore(decision);
            g_idle_add_full(G_PRIORITY_DEFAULT, &on_reload_due, g_object_ref(view), g_object_unref);
            return TRUE;
        case NavigationDecision::Cancel:
            break;
    }
    // Maybe a frame's own navigation, or a download (see the header):
    // through, and the main frame's loads are judged as they start.
    if (request.target == NavigationTarget::MainFrame && (!request.user_gesture || may_be_download(uri))) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open() asks for a view to put the new window's page in, with no
// policy decision before; the answer is always none, and the policy says
// whether the address goes to the user's default program meanwhile.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    NavigationHost* host = host_of(view);
    if (host == nullptr) return nullptr;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) uri = "";
    const char* shown = webkit_web_view_get_uri(view);
    const std::string home = host->home_of(view);
    const NavigationRequest request{
        .url = uri,
        .source = shown != nullptr ? shown : "",
        .home = home,
        .target = NavigationTarget::NewWindow,
        .cause = NavigationCause::Page,
        .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
    };
    if (decide_navigation(request) == NavigationDecision::OpenOutside && take_user_gesture(view)) {
        open_outside_or_tell(uri);
    }
    return nullptr;
}

// Stopped, replaced, refused by the policy, turned into a download: not a
// failure of the address.
bool is_cancellation(const GError* error) {
    return error == nullptr || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
           error->domain == WEBKIT_PLUGIN_ERROR;
}

// A main-frame page that failed before anything of it showed is followed by
// WebKit's error page for its address, which loads on its own; the failure
// is told once that page has loaded, so that whatever the host loads then
// comes after it rather than being replaced by it.
constexpr const char* FAILED_KEY = "orvane-failed-address";
constexpr const char* ERROR_PAGE_KEY = "orvane-error-page-shown";

void tell_failure(WebKitWebView* view, const std::string& uri) {
    if (NavigationHost* host = host_of(view)) host->load_failed(view, uri.c_str());
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer) {
    if (is_cancellation(error) || uri == nullptr) return FALSE;
    if (event == WEBKIT_LOAD_STARTED) {
        g_object_set_data_full(G_OBJECT(view), FAILED_KEY, g_strdup(uri), g_free);
        g_object_set_data(G_OBJECT(view), ERROR_PAGE_KEY, nullptr);
    } else {
        tell_failure(view, uri);
    }
    return FALSE;  // WebKit's own error page
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    const auto* failed = static_cast<const char*>(g_object_get_data(G_OBJECT(view), FAILED_KEY));
    if (failed == nullptr) return;
    if (event == WEBKIT_LOAD_COMMITTED) {
        g_object_set_data(G_OBJECT(view), ERROR_PAGE_KEY, GINT_TO_POINTER(1));
        return;
    }
    // The error page has loaded, or another load began instead.
    const bool error_page_done =
        event == WEBKIT_LOAD_FINISHED && g_object_get_data(G_OBJECT(view), ERROR_PAGE_KEY) != nullptr;
    if (!error_page_done && event != WEBKIT_LOAD_STARTED) return;
    const std::string address = failed;
    g_object_set_data(G_OBJECT(view), FAILED_KEY, nullptr);
    g_object_set_data(G_OBJECT(view), ERROR_PAGE_KEY, nullptr);
    tell_failure(view, address);
}

// Connected with the view as its object: never called once the view has gone.
void on_resource_failed(WebKitWebResource* resource, GError* error, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    NavigationHost* host = host_of(view);
    const char* uri = webkit_web_resource_get_uri(resource);
    if (host != nullptr && !is_cancellation(error) && uri != nullptr) host->load_failed(view, uri);
}

// The address of the page the view's main frame committed last and was let
// show, or nullptr.
const char* committed_address(WebKitWebView* view) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(view), COMMITTED_KEY));
}

// Whether the view's main frame may show `uri` (main_frame_may_show).
bool may_show(WebKitWebView* view, const char* uri) {
    NavigationHost* host = host_of(view);
    // No address yet is nothing to judge.
    if (host == nullptr || uri == nullptr || *uri == '\0') return true;
    return main_frame_may_show(uri, host->home_of(view), own_address(view));
}

// The main frame is about to load `uri`: a load the policy let through as
// maybe a frame's that the main frame may not show is stopped before
// anything of it shows. True when it was.
bool stop_if_refused(WebKitWebView* view, const char* uri) {
    if (may_show(view, uri)) return false;
    webkit_web_view_stop_loading(view);
    return true;
}

// Connected with the view as its object; a redirect of the main frame's page.
void on_main_resource_redirected(WebKitWebResource*, WebKitURIRequest* request, WebKitURIResponse* redirected,
                                 gpointer data) {
    if (redirected != nullptr) stop_if_refused(static_cast<WebKitWebView*>(data), webkit_uri_request_get_uri(request));
}

// The main resource of the shell's own load that its next one replaced (the
// app's start page, then the viewer's page at once), reported after the next
// one began: the view already loads what the shell asked for last, and
// stopping now would stop that. Should the replaced one commit after all,
// its commit is judged.
bool replaced_by_own_load(WebKitWebView* view, const char* uri) {
    const char* current = webkit_web_view_get_uri(view);
    return current != nullptr && own_address(view) == current && replaced_own_address(view) == uri;
}

void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request, gpointer) {
    // The view's main resource is its main frame's page.
    if (resource == webkit_web_view_get_main_resource(view)) {
        const char* uri = webkit_uri_request_get_uri(request);
        // A blank document fetches nothing, and WebKit's own error page for a
        // failed load is one: judged as it commits, which replaces one the
        // main frame may not show, rather than stopped here, which would stop
        // the load the shell starts after the failure too.
        if (!is_blank_document(uri) && !replaced_by_own_load(view, uri) && stop_if_refused(view, uri)) return;
        g_signal_connect_object(resource, "sent-request", reinterpret_cast<GCallback>(&on_main_resource_redirected),
                                view, GConnectFlags{});
        // Its failure is told by load-failed, before WebKit's error page
        // loads: whatever the host then loads comes after that page.
        return;
    }
    g_signal_connect_object(resource, "failed", reinterpret_cast<GCallback>(&on_resource_failed), view,
                            GConnectFlags{});
}

// What only the main frame reports: its load events and the view's address.
// A load the main frame may not show is stopped as it starts or is
// redirected; one that committed all the same (a blank document loads with
// no request) is replaced at once by the window's home.
void on_main_frame_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    const char* uri = webkit_web_view_get_uri(view);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
        case WEBKIT_LOAD_REDIRECTED:
            // A load may start while the view still names the page it shows
            // (WebKit moving a load to a new web process); that page was
            // judged as it committed, and the load is judged as it goes on.
            if (g_strcmp0(uri, committed_address(view)) != 0) stop_if_refused(view, uri);
            return;
        case WEBKIT_LOAD_COMMITTED:
            if (may_show(view, uri)) {
                g_object_set_data_full(G_OBJECT(view), COMMITTED_KEY, g_strdup(uri), g_free);
                new_page_load(view);
                return;
            }
            if (NavigationHost* host = host_of(view)) {
                const std::string home = host->home_of(view);
                if (home.empty()) {
                    webkit_web_view_stop_loading(view);
                } else {
                    load_own(view, home);
                }
            }
            return;
        case WEBKIT_LOAD_FINISHED:
            return;
    }
}

}  // namespace

void follow_navigation_policy(WebKitWebView* view, NavigationHost& host) {
    g_object_set_data(G_OBJECT(view), HOST_KEY, &host);
    connect_signal(view, "decide-policy", &on_decide_policy, nullptr);
    connect_signal(view, "load-failed", &on_load_failed, nullptr);
    connect_signal(view, "load-changed", &on_main_frame_load, nullptr);
    connect_signal(view, "load-changed", &on_load_changed, nullptr);
    connect_signal(view, "resource-load-started", &on_resource_load_started, nullptr);
    connect_signal(view, "create", &on_create, nullptr);
    watch_user_gestures(view);
    follow_policy_in_context_menu(view);
}

NavigationHost* navigation_host(WebKitWebView* view) { return host_of(view); }

void leave_navigation_policy(WebKitWebView* view) { g_object_set_data(G_OBJECT(view), HOST_KEY, nullptr); }

}  // namespace orvane::shell::gtk
