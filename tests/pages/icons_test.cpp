// The product mark, the window icon and the app icons.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "image.hpp"
#include "pages.hpp"

namespace orvane {
namespace {

using test_support::decode;
using test_support::Image;
using test_support::png_header;
using test_support::read_file;

const std::filesystem::path ICONS_DIR = ORVANE_ICONS_DIR;

// Gives a view of the bytes found under the key, without copying them. An absent key gives an
// empty span, which png_header turns down for its length, so a missing mark shows up as a failed
// assertion in the calling test.
std::span<const std::uint8_t> embedded_mark() {
    for (const auto& file : embedded_pages()) {
        if (file.path == "/icon.png") return file.bytes;
    }
    return {};
}

// Reads the header as written in the file, because decode brings its pixels to 8-bit RGBA and
// would hide a palette or a 16-bit source. The ASSERT returns from this helper alone, not from the
// test, so callers still have to assert on what they decode afterwards.
void expect_8_bit_rgba_not_interlaced(std::span<const std::uint8_t> png, std::uint32_t size, const std::string& what) {
    const auto header = png_header(png);
    ASSERT_TRUE(header) << what << " is not a PNG";
    EXPECT_EQ(header->width, size) << what;
    EXPECT_EQ(header->height, size) << what;
    EXPECT_EQ(header->bit_depth, 8) << what;
    EXPECT_EQ(header->colour_type, 6) << what;
    EXPECT_EQ(header->interlace, 0) << what;
}

TEST(ProductMark, IsOneDarkGreenDrawingOnTransparency) {
    const auto png = embedded_mark();
    expect_8_bit_rgba_not_interlaced(png, 512, "icon.png");
    const auto image = decode(png);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 512);
    ASSERT_EQ(image->height, 512);

    constexpr std::array<std::uint8_t, 3> MARK_RGB{10, 29, 8};
    // The bounds start inside out, so the first opaque pixel sets all four. With no opaque pixel
    // left stays 512 and right stays -1, and the position checks below fail.
    int left = image->width, top = image->height, right = -1, bottom = -1;
    int opaque = 0, partial = 0, off_colour = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const std::uint8_t* p = image->pixel(x, y);
            // A fully transparent pixel shows no colour, so its RGB bytes are not held to the
            // mark's.
            if (p[3] == 0) continue;
            // The pixels are not premultiplied, so a half-transparent edge pixel must still hold
            // exactly 10, 29, 8 and not a darkened 5, 14, 4.
            if (!std::equal(MARK_RGB.begin(), MARK_RGB.end(), p)) ++off_colour;
            // Soft edge pixels prove the anti-aliasing but do not widen the bounds, which are
            // those of the opaque pixels.
            if (p[3] < 255) {
                ++partial;
                continue;
            }
            ++opaque;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(off_colour, 0) << "pixels of another colour than RGB 10, 29, 8";
    // Integer division makes the bound 26214, so at least 26215 opaque pixels are needed, a tenth
    // of the canvas.
    EXPECT_GT(opaque, 512 * 512 / 10);
    EXPECT_GT(partial, 0) << "edges are not anti-aliased";
    // The first element spells out the pair type; the bare braces after it take that type.
    for (const auto& [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {511, 511}}) {
        EXPECT_EQ(image->pixel(x, y)[3], 0) << "corner " << x << "," << y;
    }
    // The drawing spans about 42 to 485 across and 26 to 469 down.
    constexpr int SLACK = 6;
    EXPECT_NEAR(left, 42, SLACK);
    EXPECT_NEAR(right, 485, SLACK);
    EXPECT_NEAR(top, 26, SLACK);
    EXPECT_NEAR(bottom, 469, SLACK);
}

TEST(WindowIcon, IsTheDecoded32PixelAppIcon) {
    const auto icon = default_window_icon();
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // 32 x 32 pixels of four bytes each make 4096.
    ASSERT_EQ(icon.pixels.size(), 4096u);

    const auto file = decode(read_file(ICONS_DIR / "32x32.png"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->rgba.size(), 4096u);
    EXPECT_TRUE(std::ranges::equal(icon.pixels, file->rgba));
}

// The window icon is the page's mark, small: their coverage agrees pixel by
// pixel, up to the difference between rendering small and scaling down.
TEST(WindowIcon, ShowsTheSameMarkAsThePageIcon) {
    const auto mark = decode(embedded_mark());
    ASSERT_TRUE(mark);
    const Image small = test_support::scaled(*mark, 32, 32);
    // scaled gives an empty image when its conversion fails, so the size is settled before the
    // loop indexes both buffers with one offset.
    ASSERT_EQ(small.rgba.size(), 4096u);
    const auto icon = default_window_icon();
    ASSERT_EQ(icon.pixels.size(), 4096u);

    int total_difference = 0;
    // Alpha is the fourth byte of each pixel, so the offsets run 3, 7, 11 and on to 4095, which is
    // 1024 samples.
    for (std::size_t alpha = 3; alpha < icon.pixels.size(); alpha += 4) {
        total_difference += std::abs(icon.pixels[alpha] - small.rgba[alpha]);
    }
    // The division drops the remainder: a total of 16383 gives 15 and passes, 16384 gives 16 and
    // fails.
    EXPECT_LT(total_difference / (32 * 32), 16) << "mean alpha difference, of 255";
}

TEST(AppIcons, HaveTheirSizes) {
    // The "@2x" file is named for 128 points at double scale, hence its 256 pixels.
    const struct {
        const char* file;
        int size;
    } icons[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
    for (const auto& icon : icons) {
        const auto png = read_file(ICONS_DIR / icon.file);
        expect_8_bit_rgba_not_interlaced(png, static_cast<std::uint32_t>(icon.size), icon.file);
        const auto image = decode(png);
        ASSERT_TRUE(image) << icon.file;
        EXPECT_EQ(image->width, icon.size) << icon.file;
        EXPECT_EQ(image->height, icon.size) << icon.file;
    }
}

// An icon family: "icns", its total length, then elements of a four-letter
// type and a length that counts its own eight header bytes, filling the file.
TEST(AppIcons, IcnsIsAWholeIconFamilyWithTheLargeSizes) {
    const auto icns = read_file(ICONS_DIR / "icon.icns");
    ASSERT_GE(icns.size(), 8u);
    // Reads a big-endian number: bytes 0, 0, 1, 2 give 258. It checks no bounds, so each caller
    // must know that four bytes follow the offset; the size check above and the loop condition
    // below see to that.
    const auto u32_at = [&](std::size_t at) {
        return std::uint32_t{icns[at]} << 24 | std::uint32_t{icns[at + 1]} << 16 | std::uint32_t{icns[at + 2]} << 8 |
               std::uint32_t{icns[at + 3]};
    };
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    ASSERT_EQ(u32_at(4), icns.size());

    std::set<std::string> types;
    std::size_t at = 8;
    while (at + 8 <= icns.size()) {
        const std::uint32_t length = u32_at(at + 4);
        // An element shorter than its own header is refused, which also keeps the walk moving: a
        // length of 0 would leave the offset in place and loop for ever.
        ASSERT_GE(length, 8u) << "element at " << at;
        types.emplace(icns.begin() + static_cast<std::ptrdiff_t>(at),
                      icns.begin() + static_cast<std::ptrdiff_t>(at + 4));
        // An element that claims too much carries the offset past the end, and fewer than eight
        // stray bytes leave it short. Either way the loop stops and the equality check after it
        // fails.
        at += length;
    }
    EXPECT_EQ(at, icns.size()) << "the elements do not fill the family";
    for (const auto type : {"ic08", "ic09", "ic10"}) {  // 256, 512 and 1024 pixels
        EXPECT_TRUE(types.contains(type)) << type;
    }
}

}  // namespace
}  // namespace orvane
