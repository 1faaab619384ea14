// WebKitGTK on its own saves a download into the Downloads folder, or the
// home folder when none is configured, under the suggested name, and fails
// when that name is taken; it then deletes the file at that name as it cleans
// up, although the file was not its own, and tells nobody. So the shell
// chooses the destination itself: it creates the file under a free name
// first, exclusively, and lets WebKit write over that empty file only. Two
// downloads of one name at once get two names, a file of the user's is never
// touched, and every failure reaches the user.
#include "shell/gtk/downloads.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/download_name.hpp"
#include "shell/gtk/download_limit.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/running_downloads.hpp"
#include "shell/gtk/web_context.hpp"

namespace orvane::shell::gtk {
namespace {

constexpr const char* REPORTED = "orvane-download-failure-reported";

// The window a download's view is in, when it still has one.
GtkWindow* download_window(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (view == nullptr) return nullptr;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

void on_failure_dialog_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// The message a window shows of its failed downloads (FAILURE_MESSAGE on the
// window), and how many it tells of (FAILURE_COUNT on the message).
constexpr const char* FAILURE_MESSAGE = "orvane-download-failure-message";
constexpr const char* FAILURE_COUNT = "orvane-download-failure-count";

// Connected with the window as its object: never called once it has gone.
void on_failure_message_gone(GtkWidget*, gpointer window) {
    g_object_set_data(G_OBJECT(window), FAILURE_MESSAGE, nullptr);
}

// Tells the user, and marks the download as told: in one message over the
// download's window, which later failures join ("3 downloads failed") while
// it shows; on standard error when the window has gone. The message holds
// nothing up: it is not modal and takes no keyboard focus, so the window's
// keys (Quit, Close), its close button and the window manager's close work
// whatever it shows.
void tell_failure(WebKitDownload* download, std::string_view file_name, std::string_view reason) {
    g_object_set_data(G_OBJECT(download), REPORTED, GINT_TO_POINTER(1));
    const std::string text = download_failed_text(file_name, reason);
    GtkWindow* window = download_window(download);
    if (window == nullptr) {
        std::fprintf(stderr, "Orvane: %s\n", text.c_str());
        return;
    }
    if (auto* shown = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), FAILURE_MESSAGE))) {
        const int count = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(shown), FAILURE_COUNT)) + 1;
        g_object_set_data(G_OBJECT(shown), FAILURE_COUNT, GINT_TO_POINTER(count));
        const std::string summary = std::to_string(count) + " downloads failed";
        const std::string last = "The last: " + text;
        g_object_set(shown, "text", summary.c_str(), "secondary-text", last.c_str(), nullptr);
        return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "%s", text.c_str());
    gtk_window_set_accept_focus(GTK_WINDOW(dialog), FALSE);
    g_object_set_data(G_OBJECT(dialog), FAILURE_COUNT, GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(window), FAILURE_MESSAGE, dialog);
    g_signal_connect_object(dialog, "destroy", reinterpret_cast<GCallback>(&on_failure_message_gone), window,
                            GConnectFlags{});
    connect_signal(dialog, "response", &on_failure_dialog_response, nullptr);
    gtk_widget_show(dialog);
}

// The name the user knows the download by: its file's, else the suggested
// one, else the last part of its address.
std::string download_name(WebKitDownload* download) {
    if (const gchar* destination = webkit_download_get_destination(download)) {
        StringPtr path(g_filename_from_uri(destination, nullptr, nullptr));
        if (path) return StringPtr(g_path_get_basename(path.get())).get();
    }
    if (WebKitURIResponse* response = webkit_download_get_response(download)) {
        if (const gchar* suggested = webkit_uri_response_get_suggested_filename(response)) {
            return download_file_name(suggested);
        }
    }
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    UriPtr parsed(uri != nullptr ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
    return download_file_name(parsed ? g_uri_get_path(parsed.get()) : "");
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    auto file = reserve_download_file(downloads_folder(), suggested != nullptr ? suggested : "");
    if (!file) {
        tell_failure(download, download_file_name(suggested != nullptr ? suggested : ""), file.error());
        webkit_download_cancel(download);
        return TRUE;
    }
    StringPtr uri(g_filename_to_uri(file->c_str(), nullptr, nullptr));
    // What WebKit overwrites is the empty file made for this download just now.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    // A download the shell cancelled itself has been told already.
    if (g_object_get_data(G_OBJECT(download), REPORTED) != nullptr) return;
    tell_failure(download, download_name(download), error->message);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    // One the page started by itself beyond the one its load may start:
    // refused, told on standard error only.
    if (!allow_download(webkit_download_get_web_view(download),
                        webkit_uri_request_get_uri(webkit_download_get_request(download)))) {
        g_object_set_data(G_OBJECT(download), REPORTED, GINT_TO_POINTER(1));
        webkit_download_cancel(download);
        return;
    }
    track_running_download(download);
    connect_signal(download, "decide-destination", &on_decide_destination, nullptr);
    connect_signal(download, "failed", &on_failed, nullptr);
}

}  // namespace

void handle_downloads() {
    static std::once_flag connected;
    std::call_once(connected, [] { connect_signal(web_context(), "download-started", &on_download_started, nullptr); });
}

std::string downloads_folder() {
    if (const gchar* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return configured;
    return StringPtr(g_build_filename(g_get_home_dir(), "Downloads", nullptr)).get();
}

std::expected<std::string, std::string> reserve_download_file(const std::string& folder, std::string_view suggested) {
    if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        return std::unexpected("cannot make the folder " + folder + ": " + g_strerror(errno));
    }
    // A name is taken when the file cannot be created because it exists; any
    // other failure ends the search.
    std::optional<std::string> failure;
    auto path = download_destination(folder, suggested, [&](const std::string& candidate) {
        if (failure) return false;
        ObjectPtr<GFile> file(g_file_new_for_path(candidate.c_str()));
        GError* raw_error = nullptr;
        ObjectPtr<GFileOutputStream> created(g_file_create(file.get(), G_FILE_CREATE_NONE, nullptr, &raw_error));
        const ErrorPtr error(raw_error);
        if (created) return false;
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_EXISTS)) return true;
        failure = "cannot create " + candidate + ": " + error->message;
        return false;
    });
    if (failure) return std::unexpected(*failure);
    return path;
}

}  // namespace orvane::shell::gtk
