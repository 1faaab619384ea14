// The default window icon becomes the application's icon image.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture.hpp"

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

TEST(ApplicationIcon, PixelsThatDoNotFitTheSizeFailTheBuild) {
    const std::vector<std::uint8_t> short_of_a_pixel(ICON_SIZE * ICON_SIZE * 4 - 4);
    Config config = fixture_config();
    config.default_window_icon = RgbaImage{ICON_SIZE, ICON_SIZE, short_of_a_pixel};
    auto app = Builder().build(config);
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error(), "the default window icon is not width x height RGBA pixels");
}

}  // namespace
}  // namespace orvane::shell
