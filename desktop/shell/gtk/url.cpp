// The URL parser on Linux, GLib's GUri, and the user's default programs for
// a URL's scheme, GIO's.
#include <gio/gio.h>
#include <glib.h>

#include "shell/backend.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {

std::expected<std::string, std::string> parse_url(const std::string& text) {
    GError* error = nullptr;
    const gtk::UriPtr uri(
        g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error));
    if (!uri) {
        std::string description = error->message;
        g_error_free(error);
        return std::unexpected(std::move(description));
    }
    // Scheme normalisation gives an http URL without a path the root path.
    const std::unique_ptr<char, decltype(&g_free)> normal(g_uri_to_string(uri.get()), g_free);
    return std::string(normal.get());
}

std::expected<void, std::string> open_outside(const std::string& url) {
    GError* raw_error = nullptr;
    // The handler the desktop's settings name for the scheme
    // (x-scheme-handler/<scheme> in mimeapps.list), started on its own.
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) return {};
    const gtk::ErrorPtr error(raw_error);
    return std::unexpected(error ? std::string(error->message) : std::string("no program for it"));
}

}  // namespace orvane::shell
