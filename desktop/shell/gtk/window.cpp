#include "shell/gtk/window.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/gtk/web_view_defaults.hpp"

namespace orvane::shell::gtk {
namespace {

constexpr const char* WEB_VIEW_KEY = "orvane-web-view";
constexpr const char* OWN_LOAD_KEY = "orvane-own-load";
constexpr const char* OWN_ADDRESS_KEY = "orvane-own-address";

bool window_state_has(GtkWindow* window, GdkWindowState flag) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return surface != nullptr && (gdk_window_get_state(surface) & flag) != 0;
}

// Primary button on the overlay title bar: press moves the window, a double
// press maximises or restores it (resizable windows only).
gboolean on_title_bar_press(GtkWidget* area, GdkEventButton* event, gpointer) {
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(area));
    if (event->type == GDK_2BUTTON_PRESS) {
        if (!gtk_window_get_resizable(window)) return TRUE;
        if (window_state_has(window, GDK_WINDOW_STATE_MAXIMIZED)) {
            gtk_window_unmaximize(window);
        } else {
            gtk_window_maximize(window);
        }
        return TRUE;
    }
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    gtk_window_begin_move_drag(window, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

GtkWidget* title_bar(const WindowOptions& options) {
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), options.hidden_title ? nullptr : options.title.c_str());
    return bar;
}

// GTK has no title bar that lies over the content, so the overlay style is
// built from parts: the window is client-side decorated with an empty title
// bar that is never shown (so no window-manager title bar either), the web
// view fills the whole window, and a transparent header bar (window buttons,
// title only when not hidden) floats over the top of the content and moves
// the window when dragged.
GtkWidget* overlay_content(GtkWindow* window, GtkWidget* view, const WindowOptions& options) {
    gtk_window_set_titlebar(window, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));

    GtkWidget* bar = title_bar(options);
    ObjectPtr<GtkCssProvider> transparent(gtk_css_provider_new());
    gtk_css_provider_load_from_data(transparent.get(),
                                    "headerbar { background: none; border: none; box-shadow: none; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(transparent.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    GtkWidget* drag_area = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(drag_area), FALSE);
    gtk_widget_set_valign(drag_area, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(drag_area), bar);
    connect_signal(drag_area, "button-press-event", &on_title_bar_press, nullptr);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), view);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), drag_area);
    return overlay;
}

}  // namespace

GtkWidget* new_web_view() {
    GtkWidget* view = webkit_web_view_new_with_context(web_context());
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                                FALSE);
    apply_web_view_defaults(WEBKIT_WEB_VIEW(view));
    return view;
}

GtkWidget* build_window(const WindowOptions& options, GtkWidget* view) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_widget_set_name(widget, options.label.c_str());
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, options.inner_size.width, options.inner_size.height);
    gtk_window_set_resizable(window, options.resizable);
    if (options.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    // The content's size request is the window's minimum inner size.
    if (options.min_inner_size) {
        gtk_widget_set_size_request(view, options.min_inner_size->width, options.min_inner_size->height);
    }

    GtkWidget* content = view;
    if (options.title_bar_style == TitleBarStyle::Overlay) {
        content = overlay_content(window, view, options);
    } else if (options.hidden_title) {
        GtkWidget* bar = title_bar(options);
        gtk_widget_show(bar);
        gtk_window_set_titlebar(window, bar);
    }
    gtk_container_add(GTK_CONTAINER(window), content);
    gtk_widget_show_all(content);
    g_object_set_data(G_OBJECT(window), WEB_VIEW_KEY, view);

    load_own(WEBKIT_WEB_VIEW(view), window_address(options.url));
    gtk_widget_grab_focus(view);
    if (options.visible) gtk_widget_show(widget);
    return widget;
}

WebKitWebView* web_view_of(GtkWidget* window) {
    return static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), WEB_VIEW_KEY));
}

void load_own(WebKitWebView* view, const std::string& uri) {
    g_object_set_data_full(G_OBJECT(view), OWN_LOAD_KEY, g_strdup(uri.c_str()), g_free);
    g_object_set_data_full(G_OBJECT(view), OWN_ADDRESS_KEY, g_strdup(uri.c_str()), g_free);
    webkit_web_view_load_uri(view, uri.c_str());
}

bool take_own_load(WebKitWebView* view, const char* uri) {
    const auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(view), OWN_LOAD_KEY));
    if (own == nullptr || g_strcmp0(own, uri) != 0) return false;
    g_object_set_data(G_OBJECT(view), OWN_LOAD_KEY, nullptr);
    return true;
}

std::string own_address(WebKitWebView* view) {
    const auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(view), OWN_ADDRESS_KEY));
    return own != nullptr ? own : "";
}

}  // namespace orvane::shell::gtk
