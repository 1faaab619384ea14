// One application window: a GtkWindow holding a WebKitWebView.
#pragma once

#include <gtk/gtk.h>

#include "shell/shell.hpp"

namespace orvane::shell::gtk {

// A web view with the settings every window's view has.
GtkWidget* new_web_view();

// Builds the window described by options around `view` (a web view from
// new_web_view, not yet in any container), starts loading its content and
// shows it when options.visible. The window carries options.label as its
// widget name. GTK owns the returned toplevel until it is destroyed.
GtkWidget* build_window(const WindowOptions& options, GtkWidget* view);

}  // namespace orvane::shell::gtk
