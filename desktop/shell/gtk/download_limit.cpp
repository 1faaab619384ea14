/*
 * Keeps one download allowance per web view, stored on the view and freed with it; gesture and
 * page-load notes update it, and download requests are checked against it.
 */
#include "shell/gtk/download_limit.hpp"

#include <cstdio>

#include "shell/download_allowance.hpp"

namespace orvane::shell::gtk {
namespace {

constexpr const char* ALLOWANCE_KEY = "orvane-download-allowance";

// Creates the allowance on first use, so callers may come in any order, but view must not be null.
DownloadAllowance& allowance(WebKitWebView* view) {
    auto* kept = static_cast<DownloadAllowance*>(g_object_get_data(G_OBJECT(view), ALLOWANCE_KEY));
    if (kept == nullptr) {
        kept = new DownloadAllowance;
        g_object_set_data_full(G_OBJECT(view), ALLOWANCE_KEY, kept,
                               [](gpointer data) { delete static_cast<DownloadAllowance*>(data); });
    }
    return *kept;
}

}  // namespace

void note_gesture_navigation(WebKitWebView* view, const char* uri) {
    if (uri != nullptr) allowance(view).gesture_to(uri);
}

void new_page_load(WebKitWebView* view) { allowance(view).page_loaded(); }

bool allow_download(WebKitWebView* view, const char* uri) {
    // Without a view or an address there is nothing to count against.
    if (view == nullptr || uri == nullptr) return true;
    if (allowance(view).allow(uri)) return true;
    // An address of a page's own making (data:) can be long: its start says enough.
    constexpr int SHOWN = 200;
    // The precision caps the output at 200 bytes.
    std::fprintf(stderr, "Orvane: refused a download the page started without the user: %.*s\n", SHOWN, uri);
    return false;
}

}  // namespace orvane::shell::gtk
