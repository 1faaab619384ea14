/*
 * Gives a web view its reactions to responses and to the end of its web process.
 * apply_web_view_defaults connects one handler for each: the first turns what is_download_response
 * accepts into a download, the second asks a CrashReload made for that view whether to reload or
 * to show the stopped page.
 */
#include "shell/gtk/web_view_defaults.hpp"

#include <libsoup/soup.h>

#include <string>

#include "shell/crash_reload.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/window.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/shell.hpp"

namespace orvane::shell::gtk {
namespace {

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    // A response that did not come over HTTP has no headers, so it is no attachment.
    if (headers == nullptr) return false;
    char* disposition = nullptr;
    if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
    // Compared without case, so "Attachment" counts too, while "inline" does not. The string is
    // this function's to free.
    const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's default
    if (!is_download_response(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    if (static_cast<CrashReload*>(data)->should_reload(CrashReload::Clock::now())) {
        webkit_web_view_reload(view);
    } else {
        // Never a blank window: the shell's page that says the page stopped,
        // whose reload brings back the window's home (decide_reload).
        load_own(view, std::string(APP_ORIGIN).append(PAGE_STOPPED_PAGE));
    }
}

// Runs when GLib drops the handler's closure, so the rule outlasts every call that uses it.
void delete_crash_reload(gpointer data, GClosure*) { delete static_cast<CrashReload*>(data); }

}  // namespace

bool is_download_response(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const guint status = webkit_uri_response_get_status_code(response);
    // Tested before the header and the type: a 204 that carries an attachment header still gives
    // false, so no empty download starts.
    if (status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_RESET_CONTENT) return false;
    return is_attachment(response) || !webkit_response_policy_decision_is_mime_type_supported(decision);
}

void apply_web_view_defaults(WebKitWebView* view) {
    connect_signal(view, "decide-policy", &on_decide_policy, nullptr);
    // The rule lives as long as the view's handler.
    g_signal_connect_data(view, "web-process-terminated", reinterpret_cast<GCallback>(&on_web_process_terminated),
                          new CrashReload, &delete_crash_reload, GConnectFlags{});
}

}  // namespace orvane::shell::gtk
