// Closing a window and quitting as a browser closes a page: the page's
// beforeunload runs first, and a page that holds what the user typed makes
// the app ask, in its own words, whether to stay or leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "loopback_server.hpp"
#include "shell/close_questions.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

// Asks to keep the user once something has been typed into #text.
const std::string EDITOR =
    "<!doctype html><textarea id=\"text\"></textarea>"
    "<script>"
    "addEventListener('beforeunload', event => {"
    "  if (document.getElementById('text').value !== '') { event.preventDefault(); event.returnValue = 'unsaved'; }"
    "});"
    "</script>";

// A null dialog means that no question is up. The pointer is borrowed from GTK and holds only
// while the dialog lives, so tests ask again after answering.
struct Question {
    GtkDialog* dialog = nullptr;
    std::string text;
    std::string detail;
    std::vector<std::string> answers;  // the labels of the buttons that stay and that leave
};

// The question on screen, or none.
Question question_shown() {
    Question found;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        // A dialog that is hidden but not yet destroyed does not count as a question.
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        found.dialog = GTK_DIALOG(item->data);
        gchar* text = nullptr;
        gchar* detail = nullptr;
        // g_object_get hands out copies of the strings, to be freed here, and either may be null.
        g_object_get(item->data, "text", &text, "secondary-text", &detail, nullptr);
        found.text = text != nullptr ? text : "";
        found.detail = detail != nullptr ? detail : "";
        g_free(text);
        g_free(detail);
        // Stay comes first, then leave, the order the tests compare in. A missing button gives
        // "(none)" instead of a crash. With two dialogs up, the list would hold four labels and
        // the comparison would fail.
        for (const gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
            GtkWidget* button = gtk_dialog_get_widget_for_response(found.dialog, response);
            found.answers.emplace_back(button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : "(none)");
        }
    }
    // Frees the list alone; the windows in it belong to GTK.
    g_list_free(toplevels);
    return found;
}

WebKitWebView* view_of(const char* label) {
    GtkWindow* window = find_window(label);
    return window != nullptr ? find_web_view(window) : nullptr;
}

// Waits for the editor page in the window, and types into it as the user
// would, when `typed`.
bool editor_ready(const char* label, bool typed) {
    WebKitWebView* view = view_of(label);
    // The condition is polled, since the page may still be loading when the run reaches Ready.
    if (view == nullptr || !wait_for_result(view, "return String(document.getElementById('text') !== null);", "true")) {
        return false;
    }
    if (!typed) return true;
    if (!evaluate(view, "document.getElementById('text').focus(); return '';")) return false;
    // A real key event rather than a value set by script: browsers may skip the beforeunload
    // question for a page the user has not interacted with.
    send_key(find_window(label), GDK_KEY_a, GdkModifierType{});
    // The key reaches the page asynchronously. Closing before the text has arrived would find the
    // field empty, and the page would not object.
    return wait_for_result(view, "return document.getElementById('text').value;", "a");
}

enum class CloseBy { Key, TitleBar };
// None stands for a close at which no question is expected, so the test does not wait for one.
enum class Answer { None, Stay, Leave };

TEST(Closing, AWindowClosesAtOnceUnlessItsPageHoldsWhatTheUserTyped) {
    LoopbackServer server({{"/", {"text/html", EDITOR}}});
    struct Case {
        const char* name;
        bool typed;
        CloseBy by;
        Answer answer;
        Log expected;
    };
    const Case cases[] = {
        {"nothing typed, close key",
         false,
         CloseBy::Key,
         Answer::None,
         {"setup", "ready", "closed", "exit requested", "exit"}},
        {"nothing typed, close button",
         false,
         CloseBy::TitleBar,
         Answer::None,
         {"setup", "ready", "closed", "exit requested", "exit"}},
        {"typed, close key, stay",
         true,
         CloseBy::Key,
         Answer::Stay,
         {"setup", "ready", "asked", "stayed", "exit requested", "exit"}},
        {"typed, close button, leave",
         true,
         CloseBy::TitleBar,
         Answer::Leave,
         {"setup", "ready", "asked", "closed", "exit requested", "exit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowOptions options = window_options("editor", ExternalUrl{server.origin() + "/"});
        // Differs from the label in its capital, so the check on the question's text shows that it
        // names the title and not the label.
        options.title = "Editor";
        Log log;
        run_app(log, {options}, [&](App&, Log& steps) {
            if (!editor_ready("editor", c.typed)) return fail_step(steps, "the page never took the text");
            GtkWindow* window = find_window("editor");
            if (c.by == CloseBy::Key) {
                send_key(window, GDK_KEY_w, GDK_CONTROL_MASK);
            } else {
                // Asks for the close as the title bar's button does, through the window's
                // delete-event, which the app can hold back; destroying the window would skip
                // that.
                gtk_window_close(window);
            }
            if (c.answer != Answer::None) {
                // The question appears only after the page's handler has run in the web process,
                // so it has to be waited for.
                if (!spin_until([] { return question_shown().dialog != nullptr; }, 15)) {
                    return fail_step(steps, "no question");
                }
                const Question asked = question_shown();
                EXPECT_EQ(asked.text, leave_question("Editor"));
                EXPECT_EQ(asked.detail, LEAVE_DETAIL);
                EXPECT_EQ(asked.answers, (std::vector<std::string>{"_Stay", "_Leave"}));
                EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(asked.dialog)), window);
                steps.push_back("asked");
                // Sends the response that a click on the button would send.
                gtk_dialog_response(asked.dialog, c.answer == Answer::Stay ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
            }
            // After Stay the window is meant to remain, so the wait is expected to run out and is
            // kept to one second. Otherwise it ends as soon as the window is gone, with 15 seconds
            // as the limit. A window that closed despite Stay would log "closed" and fail the
            // comparison.
            if (spin_until([] { return find_window("editor") == nullptr; }, c.answer == Answer::Stay ? 1 : 15)) {
                steps.push_back("closed");
                return;
            }
            // Stayed: the window and its page as they were.
            EXPECT_EQ(question_shown().dialog, nullptr);
            // A page that had been reloaded would have an empty field here.
            EXPECT_EQ(evaluate(view_of("editor"), "return document.getElementById('text').value;"), "a");
            steps.push_back("stayed");
            // The window is still open after Stay, and the run needs it gone to reach "exit
            // requested" and "exit".
            close_all_windows();
        });
        EXPECT_EQ(log, c.expected);
    }
}

TEST(Closing, QuitAsksThePageFirstAndThenEndsWithoutAnExitRequest) {
    LoopbackServer server({{"/", {"text/html", EDITOR}}});
    WindowOptions options = window_options("editor", ExternalUrl{server.origin() + "/"});
    options.title = "Editor";
    Log log;
    run_app(
        log, {options},
        [&](App&, Log& steps) {
            if (!editor_ready("editor", true)) return fail_step(steps, "the page never took the text");
            // Both answers in one run: the second round also shows that a quit the user refused
            // can be asked for again.
            for (const Answer answer : {Answer::Stay, Answer::Leave}) {
                send_key(find_window("editor"), GDK_KEY_q, GDK_CONTROL_MASK);
                if (!spin_until([] { return question_shown().dialog != nullptr; }, 15)) {
                    return fail_step(steps, "no question");
                }
                steps.push_back("asked");
                gtk_dialog_response(question_shown().dialog,
                                    answer == Answer::Stay ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
                // Without this wait the next round could take the old dialog for its own question.
                spin_until([] { return question_shown().dialog == nullptr; });
                // Staying, the app goes on: nothing ends the loop meanwhile.
                if (answer == Answer::Stay) {
                    // The condition never holds, so this runs the loop for the full half second,
                    // time enough for an unwanted end to show.
                    spin_until([] { return false; }, 0.5);
                    steps.push_back(find_window("editor") != nullptr ? "stayed" : "gone");
                }
            }
        },
        [](RunEvent event, Log& steps) {
            // Called after "exit" has been logged, so the entry about the window comes last.
            if (event == RunEvent::Exit)
                steps.push_back(find_window("editor") != nullptr ? "window open" : "no window");
        });
    // Unlike closing the last window, quitting logs no "exit requested", and the window is still
    // open when Exit arrives.
    EXPECT_EQ(log, (Log{"setup", "ready", "asked", "stayed", "asked", "exit", "window open"}));
}

}  // namespace
}  // namespace orvane::shell
