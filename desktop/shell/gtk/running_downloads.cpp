#include "shell/gtk/running_downloads.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "shell/close_questions.hpp"
#include "shell/download_name.hpp"
#include "shell/gtk/glib_ptr.hpp"

namespace orvane::shell::gtk {
namespace {

// Referenced while listed.
std::vector<WebKitDownload*>& running() {
    static std::vector<WebKitDownload*> downloads;
    return downloads;
}

void forget(WebKitDownload* download) {
    auto& downloads = running();
    const auto found = std::ranges::find(downloads, download);
    if (found == downloads.end()) return;
    downloads.erase(found);
    g_object_unref(download);
}

constexpr const char* ABANDONED_KEY = "orvane-download-abandoned";

void on_finished(WebKitDownload* download, gpointer) { forget(download); }

// Before any other handler: a download the user chose to stop is no
// failure to tell of.
void on_failed(WebKitDownload* download, GError*, gpointer) {
    if (g_object_get_data(G_OBJECT(download), ABANDONED_KEY) != nullptr) {
        g_signal_stop_emission_by_name(download, "failed");
    }
    forget(download);
}

// The path of the download's file, once it has one.
std::string destination_path(WebKitDownload* download) {
    const gchar* destination = webkit_download_get_destination(download);
    if (destination == nullptr) return {};
    const StringPtr path(g_filename_from_uri(destination, nullptr, nullptr));
    return path ? std::string(path.get()) : std::string();
}

std::string name_of(WebKitDownload* download) {
    if (const std::string path = destination_path(download); !path.empty()) {
        return StringPtr(g_path_get_basename(path.c_str())).get();
    }
    WebKitURIResponse* response = webkit_download_get_response(download);
    const gchar* suggested = response != nullptr ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    return download_file_name(suggested != nullptr ? suggested : "");
}

struct Question {
    std::function<void(bool)> answer;
    bool answered = false;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto& question = *static_cast<Question*>(data);
    question.answered = true;
    // Taken out first: the answer may end the loop and the dialog's window.
    auto answer = std::move(question.answer);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    answer(response == GTK_RESPONSE_ACCEPT);
}

void forget_question(gpointer data, GClosure*) {
    auto* question = static_cast<Question*>(data);
    if (!question->answered && question->answer) question->answer(false);
    delete question;
}

}  // namespace

void track_running_download(WebKitDownload* download) {
    running().push_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
    connect_signal(download, "finished", &on_finished, nullptr);
    connect_signal(download, "failed", &on_failed, nullptr);
}

std::vector<std::string> running_downloads() {
    std::vector<std::string> names;
    for (WebKitDownload* download : running()) names.push_back(name_of(download));
    return names;
}

void abandon_running_downloads() {
    for (WebKitDownload* download : std::exchange(running(), {})) {
        const std::string path = destination_path(download);
        g_object_set_data(G_OBJECT(download), ABANDONED_KEY, GINT_TO_POINTER(1));
        webkit_download_cancel(download);
        // The file made for it under its name, and what WebKit has written
        // so far beside it under the same name with ".wkdownload" added:
        // WebKit removes that one itself once the cancel reaches its network
        // process, which the app's end may come before.
        if (!path.empty()) {
            g_unlink(path.c_str());
            g_unlink((path + ".wkdownload").c_str());
        }
        g_object_unref(download);
    }
}

void ask_quit_with_downloads(GtkWindow* parent, std::function<void(bool quit)> answer) {
    const std::vector<std::string> names = running_downloads();
    const std::string text = downloads_running_question(names);
    const auto flags =
        parent != nullptr ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT) : GtkDialogFlags{};
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             std::string(DOWNLOADS_RUNNING_DETAIL).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + std::string(WAIT_ANSWER)).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + std::string(QUIT_ANYWAY_ANSWER)).c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_signal_connect_data(dialog, "response", reinterpret_cast<GCallback>(&on_response),
                          new Question{std::move(answer)}, &forget_question, GConnectFlags{});
    gtk_widget_show(dialog);
}

}  // namespace orvane::shell::gtk
