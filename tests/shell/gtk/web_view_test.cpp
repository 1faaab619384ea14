// What a web view does for its pages with no handler of the app's own, in a
// real WebKit: JavaScript dialogs answered in the window, the file chooser of
// <input type=file>, and a page reloaded after its web process died.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "loopback_server.hpp"
#include "scratch_dir.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

const std::string PAGE =
    "<!DOCTYPE html><title>page</title><input type=\"file\" id=\"one\"><input type=\"file\" id=\"many\" multiple>";

class WebView : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new LoopbackServer({{"/page", {"text/html", PAGE}}});
        auto built = Builder().build(fixture_config());
        ASSERT_TRUE(built.has_value()) << built.error();
        app_.emplace(std::move(*built));
        ASSERT_TRUE(app_->create_window(window_options("page", ExternalUrl{server_->origin() + "/page"})));
        ASSERT_TRUE(LoadWatch(view()).wait_for(1));
    }
    static void TearDownTestSuite() {
        app_.reset();
        delete server_;
    }

    static GtkWindow* window() { return find_window("page"); }
    static WebKitWebView* view() { return find_web_view(window()); }

    static std::optional<App> app_;
    static LoopbackServer* server_;
};

std::optional<App> WebView::app_;
LoopbackServer* WebView::server_ = nullptr;

void collect_widgets(GtkWidget* widget, std::vector<GtkWidget*>& found) {
    found.push_back(widget);
    if (!GTK_IS_CONTAINER(widget)) return;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { collect_widgets(child, *static_cast<std::vector<GtkWidget*>*>(data)); },
        &found);
}

std::vector<GtkWidget*> widgets_under(GtkWidget* top) {
    std::vector<GtkWidget*> found;
    collect_widgets(top, found);
    return found;
}

// Answers the next JavaScript dialog of a view from the event loop, as a user
// would: types `text` into its field, if any, and presses OK or Cancel. What
// the dialog showed, and the window it was in, are kept.
class DialogAnswer {
public:
    DialogAnswer(WebKitWebView* view, bool ok, std::string text = "")
        : view_(view), ok_(ok), text_(std::move(text)), source_(g_timeout_add(20, &poll, this)) {}
    ~DialogAnswer() {
        if (source_ != 0) g_source_remove(source_);
    }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    std::vector<std::string> labels;  // the dialog's texts
    GtkWidget* toplevel = nullptr;    // the dialog's window

private:
    static gboolean poll(gpointer data) {
        auto& self = *static_cast<DialogAnswer*>(data);
        GtkWidget* dialog = nullptr;
        for (GtkWidget* widget : widgets_under(GTK_WIDGET(self.view_))) {
            if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "WebKitScriptDialogImpl") == 0) dialog = widget;
        }
        if (dialog == nullptr || !gtk_widget_get_mapped(dialog)) return G_SOURCE_CONTINUE;
        self.toplevel = gtk_widget_get_toplevel(dialog);
        GtkWidget* button = nullptr;
        for (GtkWidget* widget : widgets_under(dialog)) {
            if (GTK_IS_LABEL(widget) && !GTK_IS_BUTTON(gtk_widget_get_parent(widget))) {
                self.labels.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
            }
            if (GTK_IS_ENTRY(widget)) gtk_entry_set_text(GTK_ENTRY(widget), self.text_.c_str());
            // An alert has a Close button alone.
            const gchar* label = GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget)) : nullptr;
            if (self.ok_ ? g_strcmp0(label, "_OK") == 0 || g_strcmp0(label, "_Close") == 0
                         : g_strcmp0(label, "_Cancel") == 0) {
                button = widget;
            }
        }
        if (button != nullptr) gtk_button_clicked(GTK_BUTTON(button));
        self.source_ = 0;
        return G_SOURCE_REMOVE;
    }

    WebKitWebView* view_;
    bool ok_;
    std::string text_;
    guint source_;
};

TEST_F(WebView, JavaScriptDialogsShowInTheWindowAndTheAnswerReachesThePage) {
    struct Case {
        const char* script;
        bool ok;
        std::string typed;
        std::string result;
        std::string message;
    };
    const Case cases[] = {
        {"return String(alert('Saved.'));", true, "", "undefined", "Saved."},
        {"return String(confirm('Delete it?'));", true, "", "true", "Delete it?"},
        {"return String(confirm('Delete it?'));", false, "", "false", "Delete it?"},
        {"return String(prompt('Your name?', 'someone'));", true, "Ada", "Ada", "Your name?"},
        {"return String(prompt('Your name?', 'someone'));", false, "Ada", "null", "Your name?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + (c.ok ? " OK" : " Cancel"));
        DialogAnswer answer(view(), c.ok, c.typed);
        const auto result = evaluate(view(), c.script);
        EXPECT_EQ(result.value_or("error: " + result.error()), c.result);
        EXPECT_EQ(answer.toplevel, GTK_WIDGET(window()));
        EXPECT_NE(std::find(answer.labels.begin(), answer.labels.end(), c.message), answer.labels.end());
    }
}

// The file chooser on screen, once it is.
GtkFileChooser* wait_for_chooser() {
    GtkFileChooser* found = nullptr;
    spin_until([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item != nullptr; item = item->next) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                found = GTK_FILE_CHOOSER(item->data);
            }
        }
        g_list_free(toplevels);
        return found != nullptr;
    });
    return found;
}

bool chooser_gone() {
    bool gone = true;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) gone = false;
    }
    g_list_free(toplevels);
    return gone;
}

// GTK's file chooser makes GLib grow its quark table, which leaves the table's
// first block behind on purpose; LeakSanitizer would count it against the
// test, so the chooser runs in a child process with leak detection off.
class WebViewChild : public WebView {};

TEST_F(WebView, FileInputsOpenTheChooserOnTheWindowAndGetWhatWasChosen) {
    const char* sanitizer = getenv("ASAN_OPTIONS");
    const bool had_options = sanitizer != nullptr;
    const std::string options = had_options ? sanitizer : "";
    setenv("ASAN_OPTIONS", (options + ":detect_leaks=0").c_str(), 1);
    const ChildRun child = run_in_child("WebViewChild.FileChooser", "ORVANE_FILE_CHOOSER_CHILD");
    if (had_options) {
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

TEST_F(WebViewChild, FileChooser) {
    if (getenv("ORVANE_FILE_CHOOSER_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of a WebView test";
    ScratchDir files;
    write_file(files / "a.txt", "a");
    write_file(files / "b.txt", "b");  // nothing else in the folder
    struct Case {
        const char* input;
        bool multiple;
        std::vector<std::string> choose;  // nothing: cancel
        std::string seen;                 // the input's file names
    };
    const Case cases[] = {
        {"one", false, {}, ""},
        {"one", false, {"a.txt"}, "a.txt"},
        {"many", true, {"a.txt", "b.txt"}, "a.txt,b.txt"},
        {"many", true, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " choosing " + std::to_string(c.choose.size()));
        ASSERT_TRUE(load(view(), server_->origin() + "/page"));
        ASSERT_TRUE(evaluate(view(), "document.getElementById('" + std::string(c.input) + "').click(); return '';"));
        GtkFileChooser* chooser = wait_for_chooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), window());
        EXPECT_EQ(gtk_file_chooser_get_select_multiple(chooser), c.multiple);
        EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
        if (c.choose.empty()) {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        } else {
            // The chooser reads the folder in the background: select until
            // it has them all (the folder holds the chosen files alone).
            gtk_file_chooser_set_current_folder(chooser, files.path().c_str());
            ASSERT_TRUE(spin_until([&] {
                GSList* selected = gtk_file_chooser_get_filenames(chooser);
                const guint count = g_slist_length(selected);
                g_slist_free_full(selected, g_free);
                if (count == c.choose.size()) return true;
                // Select-all once the folder is there, which one selected
                // file shows.
                if (count > 0) {
                    gtk_file_chooser_select_all(chooser);
                } else {
                    gtk_file_chooser_select_filename(chooser, (files / c.choose[0]).c_str());
                }
                return false;
            }));
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        }
        ASSERT_TRUE(spin_until(&chooser_gone));
        const std::string names = "return Array.from(document.getElementById('" + std::string(c.input) +
                                  "').files, file => file.name).join(',');";
        EXPECT_TRUE(wait_for_result(view(), names, c.seen));
    }
}

TEST_F(WebView, APageWhoseWebProcessDiedIsReloadedOnceThenShowsThePageStoppedPage) {
    ASSERT_TRUE(load(view(), server_->origin() + "/page"));
    ASSERT_TRUE(evaluate(view(), "window.marker = 'before'; return '';"));
    int terminated = 0;
    std::vector<std::string> started;
    const gulong on_terminated =
        g_signal_connect_data(view(), "web-process-terminated",
                              reinterpret_cast<GCallback>(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                                              gpointer count) { ++*static_cast<int*>(count); }),
                              &terminated, nullptr, GConnectFlags{});
    const gulong on_load = g_signal_connect_data(
        view(), "load-changed",
        reinterpret_cast<GCallback>(+[](WebKitWebView* source, WebKitLoadEvent event, gpointer loads) {
            if (event == WEBKIT_LOAD_COMMITTED) {
                static_cast<std::vector<std::string>*>(loads)->emplace_back(webkit_web_view_get_uri(source));
            }
        }),
        &started, nullptr, GConnectFlags{});

    LoadWatch reloaded(view());
    webkit_web_view_terminate_web_process(view());
    EXPECT_TRUE(reloaded.wait_for(1));
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(started, std::vector<std::string>{server_->origin() + "/page"});
    // A fresh page, in a web process that answers.
    EXPECT_EQ(evaluate(view(), "return String(window.marker);"), "undefined");

    // Dying again at once: no reload loop, and never a blank window: the
    // shell's page that says the page stopped, with the reload key's name.
    const int requests = server_->requests("/page");
    webkit_web_view_terminate_web_process(view());
    EXPECT_TRUE(spin_until([&] { return terminated == 2; }));
    EXPECT_TRUE(spin_until([&] { return started.size() == 2; }));
    EXPECT_EQ(started.back(), std::string(APP_ORIGIN) + "page-stopped.html");
    EXPECT_TRUE(wait_for_result(view(), "return document.querySelector('kbd').textContent;", "Ctrl+R"));
    EXPECT_EQ(server_->requests("/page"), requests);

    // Its reload, from the key, brings the window's page back.
    send_key(window(), GDK_KEY_r, GDK_CONTROL_MASK);
    EXPECT_TRUE(spin_until([&] { return started.size() == 3; }));
    EXPECT_EQ(started.back(), server_->origin() + "/page");
    EXPECT_EQ(server_->requests("/page"), requests + 1);
    EXPECT_TRUE(spin_until([] { return !webkit_web_view_is_loading(view()); }));

    g_signal_handler_disconnect(view(), on_terminated);
    g_signal_handler_disconnect(view(), on_load);
}

// F5 and Ctrl+R reload the page; a shell page's reload button does the same.
TEST_F(WebView, TheReloadKeysAndTheShellPagesButtonReloadTheWindow) {
    ASSERT_TRUE(spin_until([] { return !webkit_web_view_is_loading(view()); }));
    ASSERT_TRUE(load(view(), server_->origin() + "/page"));
    int requests = server_->requests("/page");
    for (const guint key : {guint{GDK_KEY_F5}, guint{GDK_KEY_r}}) {
        ASSERT_TRUE(evaluate(view(), "window.marker = 'before'; return '';"));
        LoadWatch reloaded(view());
        send_key(window(), key, key == GDK_KEY_r ? GDK_CONTROL_MASK : GdkModifierType{});
        ASSERT_TRUE(reloaded.wait_for(1));
        EXPECT_EQ(server_->requests("/page"), ++requests);
        EXPECT_EQ(evaluate(view(), "return String(window.marker);"), "undefined");
    }

    ASSERT_TRUE(load(view(), std::string(APP_ORIGIN) + "page-stopped.html"));
    EXPECT_EQ(server_->requests("/page"), requests);
    LoadWatch reloaded(view());
    ASSERT_TRUE(evaluate(view(), "document.getElementById('reload').click(); return '';"));
    ASSERT_TRUE(reloaded.wait_for(1));
    // page-stopped.html reloads as the window's home: the server's page.
    EXPECT_EQ(server_->requests("/page"), requests + 1);
}

}  // namespace
}  // namespace orvane::shell
