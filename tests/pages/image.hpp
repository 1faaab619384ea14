// Decoding helpers for the image tests: the PNG header as written, and the
// pixels as gdk-pixbuf decodes them (8-bit RGBA, not premultiplied, rows
// packed top to bottom).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::test_support {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;  // 6 is RGBA
    int interlace = 0;    // 0 is none
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* pixel(int x, int y) const {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    }
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// The IHDR fields, or nothing when the bytes do not start like a PNG.
std::optional<PngHeader> png_header(std::span<const std::uint8_t> png);

// Nothing when gdk-pixbuf cannot decode the bytes.
std::optional<Image> decode(std::span<const std::uint8_t> encoded);

// The image scaled to width x height with gdk-pixbuf's best filter.
Image scaled(const Image& image, int width, int height);

}  // namespace orvane::test_support
