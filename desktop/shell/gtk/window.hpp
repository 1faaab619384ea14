// One application window: a GtkWindow holding a WebKitWebView.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/shell.hpp"

namespace orvane::shell::gtk {

// A web view with the settings every window's view has.
GtkWidget* new_web_view();

// Builds the window described by options around `view` (a web view from
// new_web_view, not yet in any container), starts loading its content and
// shows it when options.visible. The window carries options.label as its
// widget name. GTK owns the returned toplevel until it is destroyed.
GtkWidget* build_window(const WindowOptions& options, GtkWidget* view);

// The web view of a window from build_window.
WebKitWebView* web_view_of(GtkWidget* window);

// Loads `uri` into the view as the shell's own load: the navigation policy
// lets it through whatever its origin (NavigationCause::Shell).
void load_own(WebKitWebView* view, const std::string& uri);

// Whether the view's navigation to `uri` is the shell's own load that
// load_own asked for last; it is forgotten then, so it counts once.
bool take_own_load(WebKitWebView* view, const char* uri);

// The address load_own loaded into the view last, kept ("" before any).
std::string own_address(WebKitWebView* view);

// The address load_own loaded into the view before the last ("" before two).
std::string replaced_own_address(WebKitWebView* view);

}  // namespace orvane::shell::gtk
