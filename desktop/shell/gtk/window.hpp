// One application window: a GtkWindow holding a WebKitWebView.
#pragma once

#include <gtk/gtk.h>

#include "shell/shell.hpp"

namespace orvane::shell::gtk {

// Builds the window described by options, starts loading its content and
// shows it when options.visible. The window carries options.label as its
// widget name. GTK owns the returned toplevel until it is destroyed.
GtkWidget* build_window(const WindowOptions& options);

}  // namespace orvane::shell::gtk
