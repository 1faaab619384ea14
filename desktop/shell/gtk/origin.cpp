// The embedded-page origin on WebKitGTK: the orvane: scheme handed to the
// shell's PageOrigin, its answer handed back as WebKit's response.
#include "shell/gtk/origin.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/page_origin.hpp"

namespace orvane::shell::gtk {
namespace {

constexpr const char* SCHEME = "orvane";

// What the origin serves. The shell's web context lives as long as the
// process and refuses a second registration of a scheme, so the handler is
// registered once and a later build replaces what it serves.
std::optional<PageOrigin>& served() {
    static std::optional<PageOrigin> origin;
    return origin;
}

// The detail of the window a view is in (serve_page_details).
std::function<std::string(WebKitWebView*)>& page_details() {
    static std::function<std::string(WebKitWebView*)> details;
    return details;
}

void respond(WebKitURISchemeRequest* request, const OriginAnswer& answer) {
    BytesPtr body(g_bytes_new(answer.body.data(), answer.body.size()));
    ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
    ObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    if (!answer.policy.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", answer.policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    // The decoded path of the request's URL, and its host; what the page
    // shows of the app's state is the asking view's window's.
    UriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
    const char* path = uri ? g_uri_get_path(uri.get()) : nullptr;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const std::string detail = page_details() && view != nullptr ? page_details()(view) : std::string();
    auto answer = served()->answer(host != nullptr ? host : "", path != nullptr ? path : "", detail);
    if (!answer) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, answer.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    respond(request, *answer);
}

}  // namespace

void serve_page_details(std::function<std::string(WebKitWebView*)> detail_of) { page_details() = std::move(detail_of); }

void register_origin(const Config& config) {
    served().emplace(config, "Ctrl+R");
    static std::once_flag registered;
    std::call_once(registered,
                   [] { webkit_web_context_register_uri_scheme(web_context(), SCHEME, serve, nullptr, nullptr); });
}

}  // namespace orvane::shell::gtk
