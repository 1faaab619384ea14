/*
 * Keeps a gate on each watched view: input signals feed it, and take_user_gesture draws on it when
 * a page asks for a window, so watch_user_gestures has to come first for the gate to limit
 * anything.
 */
#include "shell/gtk/user_gesture.hpp"

#include <gtk/gtk.h>

#include "shell/gesture_gate.hpp"
#include "shell/gtk/glib_ptr.hpp"

namespace orvane::shell::gtk {
namespace {

constexpr const char* GATE_KEY = "orvane-gesture-gate";

GestureGate* gate_of(WebKitWebView* view) {
    return static_cast<GestureGate*>(g_object_get_data(G_OBJECT(view), GATE_KEY));
}

// Before the view itself sees the event, which it passes on to the page.
gboolean on_input(GtkWidget* view, GdkEvent* event, gpointer) {
    const GdkEventType type = gdk_event_get_event_type(event);
    // A tap reaches touch-event as a begin, updates and an end; only the begin counts, so one tap
    // feeds the gate once.
    if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) {
        if (GestureGate* gate = gate_of(WEBKIT_WEB_VIEW(view))) gate->input();
    }
    return FALSE;
}

}  // namespace

void watch_user_gestures(WebKitWebView* view) {
    // The view owns the gate: GLib deletes it with the view, or when the key is set again.
    g_object_set_data_full(G_OBJECT(view), GATE_KEY, new GestureGate,
                           [](gpointer data) { delete static_cast<GestureGate*>(data); });
    connect_signal(view, "button-press-event", &on_input, nullptr);
    connect_signal(view, "key-press-event", &on_input, nullptr);
    connect_signal(view, "touch-event", &on_input, nullptr);
}

bool take_user_gesture(WebKitWebView* view) {
    GestureGate* gate = gate_of(view);
    return gate == nullptr || gate->take();
}

}  // namespace orvane::shell::gtk
