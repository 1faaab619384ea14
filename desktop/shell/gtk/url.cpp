// The URL parser on Linux: GLib's GUri.
#include <glib.h>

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

}  // namespace orvane::shell
