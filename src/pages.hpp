// The embedded page set and the default window icon, compiled into the binary
// from the files beside this header.
#pragma once

#include <span>

#include "shell/shell.hpp"

namespace orvane {

// "/index.html" and "/error.html" (text/html) and "/icon.png" (image/png),
// served from the app's private origin.
std::span<const shell::EmbeddedFile> embedded_pages();

// The pages that say what stopped, shown in a window whose page could not go
// on: "/viewer-stopped.html" (the viewer stopped; the status is the
// window's page detail) and "/page-stopped.html" (the page's web process ended again
// within the settle time). Each has a reload button and names the reload key.
std::span<const shell::EmbeddedFile> stopped_pages();

// Everything the embedded-page origin serves: embedded_pages() and
// stopped_pages().
std::span<const shell::EmbeddedFile> served_pages();

// desktop/icons/32x32.png as raw pixels: 32 x 32 RGBA, rows top to bottom.
shell::RgbaImage default_window_icon();

}  // namespace orvane
