// The application's icon image from raw pixels.
#pragma once

#include <expected>
#include <string>

#include "shell/shell.hpp"

namespace orvane::shell::cocoa {

// Makes `icon` the application's icon image (the Dock tile, the About
// panel). The error says the pixels do not fit the size.
std::expected<void, std::string> set_application_icon(const RgbaImage& icon);

}  // namespace orvane::shell::cocoa
