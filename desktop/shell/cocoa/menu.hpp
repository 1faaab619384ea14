// The application's standard menu bar.
#pragma once

#include <string>

namespace orvane::shell::cocoa {

// Installs the menu bar every Mac app has: the application menu named after
// the product (About, Services, Hide, Hide Others, Quit), File (Close
// Window), Edit (Undo, Redo, Cut, Copy, Paste, Select All), View (Reload,
// Toggle Full Screen), Window (Minimize, Zoom) and Help, with the standard
// key equivalents. Every item sends its standard AppKit action to the first
// responder or the application, but Reload, whose reloadPage: the
// backend's delegate handles.
void install_main_menu(const std::string& product_name);

}  // namespace orvane::shell::cocoa
