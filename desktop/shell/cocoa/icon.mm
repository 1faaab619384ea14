#include "shell/cocoa/icon.hpp"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <cstddef>
#include <cstring>

namespace orvane::shell::cocoa {

bool bundle_has_icon(NSBundle* bundle) {
    id name = [bundle objectForInfoDictionaryKey:@"CFBundleIconFile"];
    if (![name isKindOfClass:[NSString class]] || [name length] == 0) return false;
    NSString* extension = [name pathExtension];
    NSString* base = [extension length] != 0 ? [name stringByDeletingPathExtension] : name;
    return [bundle pathForResource:base ofType:[extension length] != 0 ? extension : @"icns"] != nil;
}

std::expected<void, std::string> set_application_icon(const RgbaImage& icon, NSBundle* bundle) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.pixels.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        return std::unexpected("the default window icon is not width x height RGBA pixels");
    }
    // A bundle's icon file gives AppKit every size the Dock and the About
    // panel need; the pixels are one small bitmap, for a run from outside a
    // bundle.
    if (bundle_has_icon(bundle)) return {};
    // Owns a copy of the pixels: straight (not premultiplied) RGBA, 8 bits
    // per sample, rows top to bottom, as given.
    NSBitmapImageRep* pixels = [[[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                                                        pixelsWide:icon.width
                                                                        pixelsHigh:icon.height
                                                                     bitsPerSample:8
                                                                   samplesPerPixel:4
                                                                          hasAlpha:YES
                                                                          isPlanar:NO
                                                                    colorSpaceName:NSDeviceRGBColorSpace
                                                                      bitmapFormat:NSBitmapFormatAlphaNonpremultiplied
                                                                       bytesPerRow:icon.width * 4
                                                                      bitsPerPixel:32] autorelease];
    if (pixels == nil) return std::unexpected("cannot make an image of the default window icon");
    std::memcpy([pixels bitmapData], icon.pixels.data(), icon.pixels.size());

    NSImage* image = [[[NSImage alloc] initWithSize:NSMakeSize(icon.width, icon.height)] autorelease];
    [image addRepresentation:pixels];
    [NSApp setApplicationIconImage:image];
    return {};
}

}  // namespace orvane::shell::cocoa
