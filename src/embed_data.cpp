// Build-time tool: writes a C++ header holding files as byte arrays, for the
// embedded page set.
//
//   embed_data OUT.hpp [--bytes NAME FILE]... [--rgba NAME WIDTH HEIGHT FILE]...
//
// --bytes embeds FILE as it is. --rgba decodes the image FILE (any format
// gdk-pixbuf reads) and embeds its pixels: WIDTH x HEIGHT, 8-bit RGBA, not
// premultiplied, rows top to bottom; an image of another size is an error.
// Each NAME becomes `constexpr std::uint8_t NAME[]` in namespace orvane::embedded.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

std::expected<Bytes, std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected("cannot read " + path);
    return bytes;
}

std::expected<Bytes, std::string> decode_rgba(const std::string& path, int width, int height) {
    GError* raw_error = nullptr;
    PixbufPtr image(gdk_pixbuf_new_from_file(path.c_str(), &raw_error));
    ErrorPtr error(raw_error);
    if (!image) return std::unexpected(path + ": " + (error ? error->message : "cannot decode"));
    if (!gdk_pixbuf_get_has_alpha(image.get())) {
        image.reset(gdk_pixbuf_add_alpha(image.get(), FALSE, 0, 0, 0));
        if (!image) return std::unexpected(path + ": cannot add an alpha channel");
    }
    if (gdk_pixbuf_get_width(image.get()) != width || gdk_pixbuf_get_height(image.get()) != height) {
        return std::unexpected(path + ": expected " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels");
    }
    if (gdk_pixbuf_get_colorspace(image.get()) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(image.get()) != 8 || gdk_pixbuf_get_n_channels(image.get()) != 4) {
        return std::unexpected(path + ": not decodable as 8-bit RGBA");
    }

    // Rows in a pixbuf may be padded past width * 4 bytes; the last one is not.
    const auto row_bytes = static_cast<std::size_t>(width) * 4;
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(image.get()));
    const std::uint8_t* pixels = gdk_pixbuf_read_pixels(image.get());
    Bytes rgba;
    rgba.reserve(row_bytes * static_cast<std::size_t>(height));
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
        const std::uint8_t* start = pixels + row * stride;
        rgba.insert(rgba.end(), start, start + row_bytes);
    }
    return rgba;
}

void write_array(std::ostream& out, std::string_view name, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t PER_LINE = 16;
    out << "constexpr std::uint8_t " << name << "[" << bytes.size() << "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % PER_LINE == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n";
}

std::expected<int, std::string> parse_size(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0) {
        return std::unexpected("not a pixel count: " + std::string(text));
    }
    return value;
}

// Turns the arguments after OUT into the body of the header.
std::expected<std::string, std::string> embed(std::span<const std::string_view> args) {
    std::ostringstream body;
    for (std::size_t i = 0; i < args.size();) {
        const std::string_view option = args[i];
        const std::size_t left = args.size() - i;
        if (option == "--bytes" && left >= 3) {
            auto bytes = read_file(std::string(args[i + 2]));
            if (!bytes) return std::unexpected(bytes.error());
            write_array(body, args[i + 1], *bytes);
            i += 3;
        } else if (option == "--rgba" && left >= 5) {
            auto width = parse_size(args[i + 2]);
            if (!width) return std::unexpected(width.error());
            auto height = parse_size(args[i + 3]);
            if (!height) return std::unexpected(height.error());
            auto pixels = decode_rgba(std::string(args[i + 4]), *width, *height);
            if (!pixels) return std::unexpected(pixels.error());
            write_array(body, args[i + 1], *pixels);
            i += 5;
        } else {
            return std::unexpected("unexpected argument: " + std::string(option));
        }
    }
    return body.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs("usage: embed_data OUT.hpp [--bytes NAME FILE]... [--rgba NAME WIDTH HEIGHT FILE]...\n",
                   stderr);
        return 2;
    }
    const auto body = embed(std::span(args).subspan(1));
    if (!body) {
        std::fprintf(stderr, "embed_data: %s\n", body.error().c_str());
        return 1;
    }

    const std::string out_path(args[0]);
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << "// Generated at build time by embed_data; do not edit.\n"
        << "#pragma once\n\n#include <cstdint>\n\nnamespace orvane::embedded {\n\n"
        << *body << "\n}  // namespace orvane::embedded\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "embed_data: cannot write %s\n", out_path.c_str());
        std::remove(out_path.c_str());
        return 1;
    }
    return 0;
}
