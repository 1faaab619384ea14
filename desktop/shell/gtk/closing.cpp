#include "shell/gtk/closing.hpp"

#include <gtk/gtk.h>

#include <string>

#include "shell/close_questions.hpp"
#include "shell/gtk/glib_ptr.hpp"

namespace orvane::shell::gtk {
namespace {

constexpr const char* STATE_KEY = "orvane-close-state";

struct CloseState {
    CloseHost* host = nullptr;
    bool closing = false;  // a close asked, not yet answered
    int questions = 0;     // on screen
};

CloseState* state_of(WebKitWebView* view) {
    return static_cast<CloseState*>(g_object_get_data(G_OBJECT(view), STATE_KEY));
}

// The close under way has its answer.
void answer_close(WebKitWebView* view, bool let_close) {
    CloseState* state = state_of(view);
    if (state == nullptr || !state->closing) return;
    state->closing = false;
    if (state->host == nullptr) return;
    if (let_close) {
        state->host->page_let_close(view);
    } else {
        state->host->page_kept(view);
    }
}

// WebKit's "close": the page let the close asked for go ahead. A page's own
// window.close() is not a close the user asked for, and closes nothing.
void on_close(WebKitWebView* view, gpointer) { answer_close(view, true); }

// One question on screen, and the page's dialog it answers.
struct Question {
    WebKitWebView* view;         // referenced
    WebKitScriptDialog* dialog;  // referenced
    bool answered = false;
};

void answer_page(Question& question, bool leave) {
    question.answered = true;
    webkit_script_dialog_confirm_set_confirmed(question.dialog, leave ? TRUE : FALSE);
    webkit_script_dialog_close(question.dialog);
}

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
    auto& question = *static_cast<Question*>(data);
    const bool leave = response == GTK_RESPONSE_ACCEPT;
    if (CloseState* state = state_of(question.view)) --state->questions;
    answer_page(question, leave);
    // Leaving, the page lets the close go ahead through WebKit's "close".
    if (!leave) answer_close(question.view, false);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// When the question goes without an answer (its window went first), the
// page is told to stay: nothing is left waiting.
void forget_question(gpointer data, GClosure*) {
    auto* question = static_cast<Question*>(data);
    if (!question->answered) {
        if (CloseState* state = state_of(question->view)) --state->questions;
        answer_page(*question, false);
    }
    webkit_script_dialog_unref(question->dialog);
    g_object_unref(question->view);
    delete question;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
    CloseState* state = state_of(view);
    if (state == nullptr) return FALSE;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* window = gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    const char* title = window != nullptr ? gtk_window_get_title(window) : nullptr;
    const std::string text = leave_question(state->closing && title != nullptr ? title : "");
    const auto flags =
        window != nullptr ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT) : GtkDialogFlags{};
    GtkWidget* shown =
        gtk_message_dialog_new(window, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(shown), "%s", std::string(LEAVE_DETAIL).c_str());
    gtk_dialog_add_button(GTK_DIALOG(shown), ("_" + std::string(STAY_ANSWER)).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(shown), ("_" + std::string(LEAVE_ANSWER)).c_str(), GTK_RESPONSE_ACCEPT);
    // Enter keeps what the user typed; leaving takes a choice of its own.
    gtk_dialog_set_default_response(GTK_DIALOG(shown), GTK_RESPONSE_CANCEL);
    auto* question = new Question{WEBKIT_WEB_VIEW(g_object_ref(view)), webkit_script_dialog_ref(dialog)};
    g_signal_connect_data(shown, "response", reinterpret_cast<GCallback>(&on_question_response), question,
                          &forget_question, GConnectFlags{});
    ++state->questions;
    gtk_widget_show(shown);
    return TRUE;
}

}  // namespace

void ask_before_closing(WebKitWebView* view, CloseHost& host) {
    auto* state = new CloseState;
    state->host = &host;
    g_object_set_data_full(G_OBJECT(view), STATE_KEY, state,
                           [](gpointer data) { delete static_cast<CloseState*>(data); });
    connect_signal(view, "close", &on_close, nullptr);
    connect_signal(view, "script-dialog", &on_script_dialog, nullptr);
}

void leave_close_questions(WebKitWebView* view) {
    if (CloseState* state = state_of(view)) state->host = nullptr;
}

void request_close(WebKitWebView* view) {
    CloseState* state = state_of(view);
    if (state == nullptr || state->host == nullptr || state->questions != 0) return;
    state->closing = true;
    webkit_web_view_try_close(view);
}

}  // namespace orvane::shell::gtk
