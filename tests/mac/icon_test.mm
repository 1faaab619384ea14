// The application's icon: a bundle's own stays; outside a bundle the
// default window icon's pixels become the application's icon image.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cocoa_support.hpp"
#include "scratch_dir.hpp"
#include "shell/cocoa/icon.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

TEST(ApplicationIcon, IsMadeFromTheIconPixels) {
    @autoreleasepool {
        const Config config = fixture_config();
        auto app = Builder().build(config);
        ASSERT_TRUE(app) << app.error();

        NSImage* image = [NSApp applicationIconImage];
        ASSERT_NE(image, nil);
        NSBitmapImageRep* pixels = nil;
        for (id representation in [image representations]) {
            if ([representation isKindOfClass:[NSBitmapImageRep class]]) pixels = representation;
        }
        ASSERT_NE(pixels, nil);
        EXPECT_EQ([pixels pixelsWide], ICON_SIZE);
        EXPECT_EQ([pixels pixelsHigh], ICON_SIZE);
        EXPECT_EQ([pixels samplesPerPixel], 4);
        EXPECT_TRUE([pixels hasAlpha]);
        EXPECT_EQ([pixels bitmapFormat] & NSBitmapFormatAlphaNonpremultiplied, NSBitmapFormatAlphaNonpremultiplied);
        ASSERT_EQ([pixels bytesPerRow], ICON_SIZE * 4);
        const std::vector<std::uint8_t> got([pixels bitmapData], [pixels bitmapData] + ICON_SIZE * ICON_SIZE * 4);
        const auto& want = config.default_window_icon->pixels;
        EXPECT_EQ(got, std::vector<std::uint8_t>(want.begin(), want.end()));
    }
}

// Lays out a bundle whose Info.plist names `icon_file` (none when absent)
// and, when `icns` is given, has that file among its resources: in a Mac
// bundle's layout, or in GNUstep's, whose NSBundle reads no Contents/.
NSBundle* make_bundle(const std::filesystem::path& root, const std::optional<std::string>& icon_file,
                      const std::optional<std::string>& icns) {
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                        "<key>CFBundleIdentifier</key><string>com.example.icon-test</string>\n";
    if (icon_file) plist += "<key>CFBundleIconFile</key><string>" + *icon_file + "</string>\n";
    plist += "</dict></plist>\n";
#if defined(GNUSTEP)
    const std::filesystem::path resources = root / "Resources";
    write_file(resources / "Info-gnustep.plist", plist);
#else
    const std::filesystem::path resources = root / "Contents" / "Resources";
    write_file(root / "Contents" / "Info.plist", plist);
#endif
    if (icns) write_file(resources / *icns, "icns");
    return [NSBundle bundleWithPath:[NSString stringWithUTF8String:root.c_str()]];
}

TEST(ApplicationIcon, ABundleWithAnIconFileKeepsIt) {
    @autoreleasepool {
        struct Case {
            const char* name;
            std::optional<std::string> icon_file;  // CFBundleIconFile
            std::optional<std::string> icns;       // the file in Resources
            bool has_icon;
        };
        const Case cases[] = {
            {"named with its extension", "icon.icns", "icon.icns", true},
            {"named without its extension", "icon", "icon.icns", true},
            {"named, but the file is missing", "icon.icns", std::nullopt, false},
            {"named, another file there", "icon.icns", "other.icns", false},
            {"an icon file, not named", std::nullopt, "icon.icns", false},
            {"named empty", "", "icon.icns", false},
        };
        ScratchDir scratch;
        int count = 0;
        for (const Case& c : cases) {
            NSBundle* bundle = make_bundle(scratch / ("App" + std::to_string(++count) + ".app"), c.icon_file, c.icns);
            ASSERT_NE(bundle, nil) << c.name;
            EXPECT_EQ(cocoa::bundle_has_icon(bundle), c.has_icon) << c.name;
        }
        // This test program runs from no bundle.
        EXPECT_FALSE(cocoa::bundle_has_icon([NSBundle mainBundle]));
    }
}

TEST(ApplicationIcon, PixelsGiveWayToTheBundlesIcon) {
    @autoreleasepool {
        auto app = Builder().build(fixture_config());
        ASSERT_TRUE(app) << app.error();
        NSImage* from_pixels = [NSApp applicationIconImage];
        ASSERT_NE(from_pixels, nil);

        ScratchDir scratch;
        NSBundle* bundle = make_bundle(scratch / "Orvane.app", "icon.icns", "icon.icns");
        // (AppKit's icon as the bundle's stands for here.)
        NSImage* bundles = [[[NSImage alloc] initWithSize:NSMakeSize(16, 16)] autorelease];
        [NSApp setApplicationIconImage:bundles];
        NSImage* kept = [NSApp applicationIconImage];
        const std::vector<std::uint8_t> pixels(ICON_SIZE * ICON_SIZE * 4);
        EXPECT_TRUE(cocoa::set_application_icon(RgbaImage{ICON_SIZE, ICON_SIZE, pixels}, bundle));
        EXPECT_EQ([NSApp applicationIconImage], kept);
        EXPECT_NE([NSApp applicationIconImage], from_pixels);
        // Pixels that do not fit are reported all the same.
        EXPECT_FALSE(cocoa::set_application_icon(RgbaImage{ICON_SIZE + 1, ICON_SIZE, pixels}, bundle));
    }
}

}  // namespace
}  // namespace orvane::shell
