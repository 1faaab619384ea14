#include "shell/gtk/origin.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "shell/gtk/glib_ptr.hpp"
#include "shell/style_nonce.hpp"

namespace orvane::shell::gtk {
namespace {

constexpr const char* SCHEME = "orvane";
constexpr std::string_view HOST = "localhost";
static_assert(APP_ORIGIN == "orvane://localhost/");

struct File {
    std::string mime;
    BytesPtr bytes;
};

struct Origin {
    std::unordered_map<std::string, File> files;  // by path, "/index.html"
    std::string policy;
};

// What the origin serves. WebKit's default web context lives as long as the
// process and refuses a second registration of a scheme, so the handler is
// registered once and a later build replaces what it serves.
Origin& served() {
    static Origin origin;
    return origin;
}

bool is_html(std::string_view mime) {
    constexpr std::string_view html = "text/html";
    if (mime.size() < html.size() || g_ascii_strncasecmp(mime.data(), html.data(), html.size()) != 0) {
        return false;
    }
    return mime.size() == html.size() || mime[html.size()] == ';' || mime[html.size()] == ' ';
}

// Answers the request with body; a non-empty policy goes along as the
// Content-Security-Policy header.
void respond(WebKitURISchemeRequest* request, guint status, const std::string& mime, GBytes* body,
             const std::string& policy = {}) {
    ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    ObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    if (!policy.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_not_found(WebKitURISchemeRequest* request) {
    static constexpr std::string_view body = "Not Found\n";
    BytesPtr bytes(g_bytes_new_static(body.data(), body.size()));
    respond(request, SOUP_STATUS_NOT_FOUND, "text/plain", bytes.get());
}

// The page-set key a request addresses: its decoded path, "/" meaning
// "/index.html"; empty when the request is not for this origin.
std::string requested_key(WebKitURISchemeRequest* request) {
    UriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    if (!uri || g_uri_get_host(uri.get()) == nullptr || g_uri_get_host(uri.get()) != HOST) return {};
    std::string path = g_uri_get_path(uri.get());
    return path.empty() || path == "/" ? "/index.html" : path;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    const Origin& origin = served();
    auto found = origin.files.find(requested_key(request));
    if (found == origin.files.end()) {
        respond_not_found(request);
        return;
    }
    const File& file = found->second;
    if (!is_html(file.mime)) {
        respond(request, SOUP_STATUS_OK, file.mime, file.bytes.get());
        return;
    }
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(file.bytes.get(), &size));
    auto page = apply_fresh_style_nonces(std::string_view(text, size), origin.policy);
    if (!page) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, page.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    BytesPtr body(g_bytes_new(page->html.data(), page->html.size()));
    respond(request, SOUP_STATUS_OK, file.mime, body.get(), page->policy);
}

}  // namespace

void register_origin(const Config& config) {
    Origin origin{{}, config.content_security_policy};
    for (const EmbeddedFile& file : config.pages) {
        origin.files.insert_or_assign(
            std::string(file.path),
            File{std::string(file.mime), BytesPtr(g_bytes_new(file.bytes.data(), file.bytes.size()))});
    }
    served() = std::move(origin);
    static std::once_flag registered;
    std::call_once(registered, [] {
        webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), SCHEME, serve, nullptr, nullptr);
    });
}

}  // namespace orvane::shell::gtk
