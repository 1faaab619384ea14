// The application's icon: the bundle's own, or else an image of raw pixels.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <expected>
#include <string>

#include "shell/shell.hpp"

namespace orvane::shell::cocoa {

// Whether `bundle` carries an application icon of its own: its Info.plist
// names an icon file (CFBundleIconFile, with or without the "icns"
// extension) that is among its resources. AppKit shows that icon in the Dock
// and the About panel, at every size the file has.
bool bundle_has_icon(NSBundle* bundle);

// Makes `icon` the application's icon image (the Dock tile, the About
// panel) unless `bundle` has an icon of its own, which then stays. The error
// says the pixels do not fit the size, whichever icon is used.
std::expected<void, std::string> set_application_icon(const RgbaImage& icon, NSBundle* bundle);

}  // namespace orvane::shell::cocoa
