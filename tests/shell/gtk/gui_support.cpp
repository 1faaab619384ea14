/*
 * Gives GTK tests blocking calls over work that finishes in the main loop: waits, page loads,
 * scripts, resource reads and input. The asynchronous helpers start an operation, then turn the
 * default main context in spin_until until a callback has set a flag or counter, so other handlers
 * run during these waits too. Windows are found by widget name, and the pointers handed back are
 * borrowed. Clicks go through the external xdotool command, while keys are built as GDK events and
 * dispatched within the process.
 */
#include "gui_support.hpp"

#include <chrono>
#include <memory>
#include <string>

#include "shell/gtk/window.hpp"

namespace orvane::test_support {

// The condition is tested before the deadline, so one that already holds returns true without
// running the loop. The deadline is checked between iterations only, and a slow handler can
// overrun it.
bool spin_until(const std::function<bool()>& done, double seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A ticking source, so that an iteration never blocks for long.
    guint tick = g_timeout_add(20, [](gpointer) { return gboolean{G_SOURCE_CONTINUE}; }, nullptr);
    bool reached = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            reached = false;
            break;
        }
        // TRUE blocks until some source is ready. The 20 ms tick bounds that, so an otherwise idle
        // loop tests the condition about fifty times a second.
        g_main_context_iteration(nullptr, TRUE);
    }
    // The tick always asks to continue, so without this every wait would leave another timer
    // running.
    g_source_remove(tick);
    return reached;
}

// The list is ours to free but the windows in it are not, so the result may dangle once the main
// loop has run. If several share the label, the last in the list wins. A widget with no name set
// reports its type name.
GtkWindow* find_window(const char* label) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (g_strcmp0(gtk_widget_get_name(widget), label) == 0) found = GTK_WINDOW(widget);
    }
    g_list_free(toplevels);
    return found;
}

namespace {

// Searches depth first and keeps the first view met; the early return makes the remaining
// callbacks do nothing. The view test precedes the container test because a web view is itself a
// container. The forall walk also reaches internal children, which foreach would skip.
void collect_web_view(GtkWidget* widget, gpointer data) {
    auto& found = *static_cast<WebKitWebView**>(data);
    if (found != nullptr) return;
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        found = WEBKIT_WEB_VIEW(widget);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), &collect_web_view, data);
    }
}

}  // namespace

WebKitWebView* find_web_view(GtkWindow* window) {
    WebKitWebView* found = nullptr;
    collect_web_view(GTK_WIDGET(window), &found);
    return found;
}

// The handler receives this object's address, so the watch must stay where it was built until its
// destructor disconnects it.
LoadWatch::LoadWatch(WebKitWebView* view)
    : view_(view),
      handler_(g_signal_connect_data(view, "load-changed", reinterpret_cast<GCallback>(&on_load_changed), this, nullptr,
                                     GConnectFlags{})) {}

LoadWatch::~LoadWatch() { g_signal_handler_disconnect(view_, handler_); }

// WebKit reports a finished load after a failure as well, so this counts loads that ended, not
// loads that succeeded.
void LoadWatch::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) ++static_cast<LoadWatch*>(data)->finished_;
}

// The count covers the watch's whole life, not the time since this call: after wait_for(1), the
// next load needs wait_for(2).
bool LoadWatch::wait_for(int count) {
    return spin_until([&] { return finished_ >= count; });
}

bool load(WebKitWebView* view, const std::string& uri) {
    // The watch is connected before the load starts, so that its end cannot be missed.
    LoadWatch watch(view);
    shell::gtk::load_own(view, uri);
    return watch.wait_for(1);
}

namespace {

struct Pending {
    // Needed beside the result, whose default is an empty string and would look like an answer.
    bool done = false;
    std::expected<std::string, std::string> result;
};

}  // namespace

// The body is that of an async function, so it must use return to give a value and may use await.
// The answer is converted to a string: the number 3 comes back as "3", and a body without return
// as "undefined". An exception comes back as the error message.
std::expected<std::string, std::string> evaluate(WebKitWebView* view, const std::string& body) {
    Pending pending;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& state = *static_cast<Pending*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                state.result = std::unexpected(error->message);
                g_error_free(error);
            } else {
                char* text = jsc_value_to_string(value);
                state.result = text;
                g_free(text);
                g_object_unref(value);
            }
            state.done = true;
        },
        &pending);
    if (!spin_until([&] { return pending.done; })) return std::unexpected("no answer from the page");
    return pending.result;
}

// The body may run many times, so it must bear repetition. An error counts as a mismatch and is
// tried again. The minute is checked between evaluations, so the last one can run past it.
bool wait_for_result(WebKitWebView* view, const std::string& body, const std::string& expected) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (evaluate(view, body) != expected) {
        if (std::chrono::steady_clock::now() > give_up) return false;
    }
    return true;
}

void destroy_all_windows() {
    // Held while the list is walked: a window destroyed takes its transient
    // dialogs with it, which the list names too.
    GList* toplevels = gtk_window_list_toplevels();
    g_list_foreach(toplevels, reinterpret_cast<GFunc>(+[](gpointer window, gpointer) { g_object_ref(window); }),
                   nullptr);
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        // The list also names popup windows, such as those of menus, which belong to the widgets
        // that made them and are left alone.
        if (gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL) {
            gtk_widget_destroy(GTK_WIDGET(item->data));
        }
    }
    g_list_free_full(toplevels, g_object_unref);
}

// An empty string stands for an empty body and for a failed read alike.
std::string main_resource_data(WebKitWebView* view) {
    struct Data {
        bool done = false;
        std::string bytes;
    } data;
    webkit_web_resource_get_data(
        webkit_web_view_get_main_resource(view), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            auto& state = *static_cast<Data*>(user);
            gsize size = 0;
            guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &size, nullptr);
            // Assigned with its size, so that zero bytes within the body are kept.
            if (bytes != nullptr) state.bytes.assign(reinterpret_cast<const char*>(bytes), size);
            g_free(bytes);
            state.done = true;
        },
        &data);
    spin_until([&] { return data.done; });
    return data.bytes;
}

// Coordinates go from the widget to its toplevel and then to the screen. With the widget at (10,
// 40) in a toplevel whose origin is (100, 200), a click at (5, 5) lands on (115, 245).
bool click_in(GtkWidget* widget, int x, int y, int button) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int inside_x = 0;
    int inside_y = 0;
    if (!gtk_widget_translate_coordinates(widget, toplevel, x, y, &inside_x, &inside_y)) return false;
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
    // (Not --sync: the pointer may be there already, and it waits for a move.)
    const std::string command = "xdotool mousemove " + std::to_string(origin_x + inside_x) + " " +
                                std::to_string(origin_y + inside_y) + " click " + std::to_string(button);
    gint status = -1;
    if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr)) return false;
    // The spawn call succeeds once the command has been run; its exit status tells whether xdotool
    // itself succeeded.
    return g_spawn_check_wait_status(status, nullptr) != FALSE;
}

// The press and release are handled before this returns, and go straight to the window without
// needing the display's keyboard focus.
void send_key(GtkWindow* window, guint keyval, GdkModifierType modifiers) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkKeymapKey* keys = nullptr;
    gint key_count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &key_count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // Freeing the event drops a reference to its window, so each event takes one of its own.
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = modifiers;
        event->key.keyval = keyval;
        // A keymap without this key gives no entries, and the keycode and group then stay at zero.
        if (key_count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event->key.group = static_cast<guint8>(keys[0].group);
        }
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

}  // namespace orvane::test_support
