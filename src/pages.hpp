// The embedded page set and the default window icon, compiled into the binary
// from the files beside this header.
#pragma once

#include <span>

#include "shell/shell.hpp"

namespace orvane {

// "/index.html" and "/error.html" (text/html) and "/icon.png" (image/png),
// served from the app's private origin.
std::span<const shell::EmbeddedFile> embedded_pages();

// desktop/icons/32x32.png as raw pixels: 32 x 32 RGBA, rows top to bottom.
shell::RgbaImage default_window_icon();

}  // namespace orvane
