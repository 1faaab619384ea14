/*
 * Turns encoded image bytes into packed RGBA pixels through gdk-pixbuf, and reads a PNG's header
 * fields straight from its bytes. Decoding and scaling both end in one conversion that adds alpha,
 * checks the sample layout and copies the rows out, so the resulting image owns its pixels and
 * outlives the library's objects. Bytes that cannot be used give an empty result and not an
 * exception, which leaves it to the tests to assert.
 */
#include "image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>

namespace orvane::test_support {
namespace {

// Drops the one reference that the owning pointer holds, for pixbufs and loaders alike.
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;

// Needs at least four bytes. Each is widened before the shift, as a bare byte would be promoted to
// a signed int.
std::uint32_t big_endian_u32(std::span<const std::uint8_t> bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

std::optional<Image> to_image(GdkPixbuf* pixbuf) {
    // A copy with an alpha channel, whether or not the source had one.
    PixbufPtr rgba(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4) {
        return std::nullopt;
    }
    Image image{gdk_pixbuf_get_width(rgba.get()), gdk_pixbuf_get_height(rgba.get()), {}};
    const auto row_bytes = static_cast<std::size_t>(image.width) * 4;
    // Rows may be padded, so the source steps by the stride while the copy takes width x 4 bytes.
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
    const std::uint8_t* pixels = gdk_pixbuf_read_pixels(rgba.get());
    for (std::size_t row = 0; row < static_cast<std::size_t>(image.height); ++row) {
        image.rgba.insert(image.rgba.end(), pixels + row * stride, pixels + row * stride + row_bytes);
    }
    return image;
}

}  // namespace

// A file that cannot be opened reads as empty, the same as an empty file.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<PngHeader> png_header(std::span<const std::uint8_t> png) {
    constexpr std::array<std::uint8_t, 8> SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    constexpr std::array<std::uint8_t, 4> IHDR{'I', 'H', 'D', 'R'};
    // signature, IHDR length and type, then width, height, depth, colour type,
    // compression, filter, interlace
    if (png.size() < 29 || !std::ranges::equal(png.first(8), SIGNATURE) ||
        !std::ranges::equal(png.subspan(12, 4), IHDR)) {
        return std::nullopt;
    }
    // The signature takes 8 bytes and the chunk length and type 8 more, so width starts at 16 and
    // height at 20; the interlace byte at 28 is why 29 bytes are required.
    return PngHeader{big_endian_u32(png.subspan(16)), big_endian_u32(png.subspan(20)), png[24], png[25], png[28]};
}

std::optional<Image> decode(std::span<const std::uint8_t> encoded) {
    LoaderPtr loader(gdk_pixbuf_loader_new());
    const bool written = gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), nullptr);
    // Closing marks the end of the data, and is where an image cut short can be reported, so its
    // result counts as much as that of the write.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (!written || !closed || pixbuf == nullptr) return std::nullopt;
    return to_image(pixbuf);
}

Image scaled(const Image& image, int width, int height) {
    // This pixbuf borrows the caller's pixels and frees nothing; scaling then makes a pixbuf with
    // pixels of its own.
    PixbufPtr source(gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                              image.width * 4, nullptr, nullptr));
    PixbufPtr result(gdk_pixbuf_scale_simple(source.get(), width, height, GDK_INTERP_HYPER));
    return to_image(result.get()).value_or(Image{});
}

}  // namespace orvane::test_support
