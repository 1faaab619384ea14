#include "shell/gtk/navigation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/backend.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/window.hpp"
#include "shell/navigation_policy.hpp"

namespace orvane::shell::gtk {
namespace {

// The addresses the page asked for, let through as maybe a frame's, that the
// view stops should its main frame start loading one of them.
constexpr const char* UNSURE_KEY = "orvane-unsure-navigations";
constexpr std::size_t UNSURE_LIMIT = 16;
constexpr const char* HOST_KEY = "orvane-navigation-host";

NavigationHost* host_of(WebKitWebView* view) {
    return static_cast<NavigationHost*>(g_object_get_data(G_OBJECT(view), HOST_KEY));
}

using Addresses = std::vector<std::string>;

Addresses& unsure(WebKitWebView* view) {
    auto* list = static_cast<Addresses*>(g_object_get_data(G_OBJECT(view), UNSURE_KEY));
    if (list == nullptr) {
        list = new Addresses;
        g_object_set_data_full(G_OBJECT(view), UNSURE_KEY, list,
                               [](gpointer data) { delete static_cast<Addresses*>(data); });
    }
    return *list;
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
    Addresses& unsure_addresses = unsure(view);
    switch (decide_navigation(request)) {
        case NavigationDecision::Stay:
            std::erase(unsure_addresses, uri);
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationDecision::OpenOutside:
            webkit_policy_decision_ignore(decision);
            if (auto opened = open_outside(uri); !opened) {
                std::fprintf(stderr, "Orvane: could not open %s: %s\n", uri, opened.error().c_str());
            }
            return TRUE;
        case NavigationDecision::Reload:
            webkit_policy_decision_ignore(decision);
            g_idle_add_full(G_PRIORITY_DEFAULT, &on_reload_due, g_object_ref(view), g_object_unref);
            return TRUE;
        case NavigationDecision::Cancel:
            break;
    }
    // Maybe a frame's own navigation (see the header): through, watched.
    if (request.target == NavigationTarget::MainFrame && request.cause == NavigationCause::Page &&
        !request.user_gesture) {
        if (unsure_addresses.size() == UNSURE_LIMIT) unsure_addresses.erase(unsure_addresses.begin());
        unsure_addresses.emplace_back(uri);
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    Addresses& unsure_addresses = unsure(view);
    if (event == WEBKIT_LOAD_COMMITTED) {
        unsure_addresses.clear();
        return;
    }
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return;
    const char* loading = webkit_web_view_get_uri(view);
    if (loading == nullptr || std::ranges::find(unsure_addresses, loading) == unsure_addresses.end()) return;
    // The main frame's after all: the policy cancels it.
    unsure_addresses.clear();
    webkit_web_view_stop_loading(view);
}

// Stopped, replaced, refused by the policy, turned into a download: not a
// failure of the address.
bool is_cancellation(const GError* error) {
    return error == nullptr || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
           error->domain == WEBKIT_PLUGIN_ERROR;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    NavigationHost* host = host_of(view);
    if (host != nullptr && !is_cancellation(error) && uri != nullptr) host->load_failed(view, uri);
    return FALSE;  // WebKit's own error page meanwhile
}

// Connected with the view as its object: never called once the view has gone.
void on_resource_failed(WebKitWebResource* resource, GError* error, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    NavigationHost* host = host_of(view);
    const char* uri = webkit_web_resource_get_uri(resource);
    if (host != nullptr && !is_cancellation(error) && uri != nullptr) host->load_failed(view, uri);
}

void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer) {
    g_signal_connect_object(resource, "failed", reinterpret_cast<GCallback>(&on_resource_failed), view,
                            GConnectFlags{});
}

}  // namespace

void follow_navigation_policy(WebKitWebView* view, NavigationHost& host) {
    g_object_set_data(G_OBJECT(view), HOST_KEY, &host);
    connect_signal(view, "decide-policy", &on_decide_policy, nullptr);
    connect_signal(view, "load-changed", &on_load_changed, nullptr);
    connect_signal(view, "load-failed", &on_load_failed, nullptr);
    connect_signal(view, "resource-load-started", &on_resource_load_started, nullptr);
}

void leave_navigation_policy(WebKitWebView* view) { g_object_set_data(G_OBJECT(view), HOST_KEY, nullptr); }

}  // namespace orvane::shell::gtk
