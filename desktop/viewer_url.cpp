#include "viewer_url.hpp"

#include <glib.h>

#include <memory>

namespace orvane {

std::expected<std::string, std::string> parse_url(const std::string& text) {
    GError* error = nullptr;
    const std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
        g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error),
        g_uri_unref);
    if (!uri) {
        std::string description = error->message;
        g_error_free(error);
        return std::unexpected(std::move(description));
    }
    // Scheme normalisation gives an http URL without a path the root path.
    const std::unique_ptr<char, decltype(&g_free)> normal(g_uri_to_string(uri.get()), g_free);
    return std::string(normal.get());
}

}  // namespace orvane
