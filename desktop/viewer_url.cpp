#include "viewer_url.hpp"

#include <glib.h>

#include <memory>

namespace orvane {

std::expected<std::string, std::string> parse_url(const std::string& text) {
    GError* error = nullptr;
    const std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
        g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error), g_uri_unref);
    if (!uri) {
        std::string description = error->message;
        g_error_free(error);
        return std::unexpected(std::move(description));
    }
    const std::unique_ptr<char, decltype(&g_free)> normal(g_uri_to_string(uri.get()), g_free);
    std::string result = normal.get();
    if (*g_uri_get_path(uri.get()) == '\0' && g_uri_get_host(uri.get()) != nullptr) {
        // A URL with a host and no path addresses the root: "http://h:1/".
        const auto end_of_authority = result.find_first_of("?#", result.find("//") + 2);
        result.insert(end_of_authority == std::string::npos ? result.size() : end_of_authority, "/");
    }
    return result;
}

}  // namespace orvane
