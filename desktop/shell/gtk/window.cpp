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
constexpr const char* REPLACED_OWN_ADDRESS_KEY = "orvane-replaced-own-address";

GtkWidget* title_bar(bool show_title) {
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    // The bar and the window share their title: a hidden one is an empty
    // widget in its place, so that the window keeps it for the window
    // manager's lists.
    if (!show_title) gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    return bar;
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
    gtk_window_set_default_size(window, options.inner_size.width, options.inner_size.height);
    gtk_window_set_resizable(window, options.resizable);
    if (options.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    // The content's size request is the window's minimum inner size.
    if (options.min_inner_size) {
        gtk_widget_set_size_request(view, options.min_inner_size->width, options.min_inner_size->height);
    }

    // GTK has no title bar that lies over the content and lets the content
    // take the clicks under it: anything over the web view would take them
    // from the page. So the overlay style is the window's own header bar
    // (the window buttons and the title) above the content, which has the
    // whole content area and every click in it; in full screen GTK hides the
    // header bar and the page has the whole screen. A hidden title on a
    // standard title bar is a header bar without one.
    if (options.title_bar_style == TitleBarStyle::Overlay || options.hidden_title) {
        GtkWidget* bar = title_bar(options.title_bar_style == TitleBarStyle::Overlay);
        gtk_widget_show(bar);
        gtk_window_set_titlebar(window, bar);
    }
    gtk_window_set_title(window, options.title.c_str());
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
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
    g_object_set_data_full(G_OBJECT(view), REPLACED_OWN_ADDRESS_KEY, g_strdup(own_address(view).c_str()), g_free);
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

std::string replaced_own_address(WebKitWebView* view) {
    const auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(view), REPLACED_OWN_ADDRESS_KEY));
    return own != nullptr ? own : "";
}

}  // namespace orvane::shell::gtk
