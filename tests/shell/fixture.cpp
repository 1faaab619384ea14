#include "fixture.hpp"

#include <glib.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "gui_support.hpp"

namespace orvane::test_support {

using namespace shell;
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::vector<std::uint8_t>& icon_png() {
    static const std::vector<std::uint8_t> png = png_image(ICON_WIDTH, 2);
    return png;
}

constexpr std::string_view INDEX_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>index fixture</title>
<style nonce="__ORVANE_STYLE_NONCE__">p { color: rgb(1, 2, 3); }</style></head>
<body><img id="mark" src="icon.png" alt=""><p>index</p></body></html>
)html";

constexpr std::string_view STYLED_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>styled fixture</title>
<style nonce="__ORVANE_STYLE_NONCE__">#nonced { color: rgb(1, 2, 3); }</style>
<style>#unnonced { color: rgb(4, 5, 6); }</style>
<style nonce="__ORVANE_STYLE_NONCE__">#second { color: rgb(10, 11, 12); }</style></head>
<body><p id="reference">reference</p><p id="nonced">nonced</p><p id="unnonced">unnonced</p>
<p id="attribute" style="color: rgb(7, 8, 9)">attribute</p><p id="second">second</p>
<input id="field"></body></html>
)html";

constexpr std::string_view PLAIN_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>plain fixture</title>
<style>#unnonced { color: rgb(4, 5, 6); }</style></head>
<body><p id="reference">reference</p><p id="unnonced">unnonced</p>
<p id="attribute" style="color: rgb(7, 8, 9)">attribute</p></body></html>
)html";

}  // namespace

Config fixture_config() {
    static const EmbeddedFile pages[] = {
        {"/index.html", "text/html", bytes_of(INDEX_HTML)},
        {"/styled.html", "text/html", bytes_of(STYLED_HTML)},
        {"/plain.html", "text/html", bytes_of(PLAIN_HTML)},
        {"/icon.png", "image/png", icon_png()},
    };
    static const std::vector<std::uint8_t> window_icon(32 * 32 * 4, 0x80);
    Config config;
    config.product_name = "OrvaneShellTest";
    config.version = "0.0.0";
    config.pages = pages;
    config.content_security_policy = POLICY;
    config.default_window_icon = RgbaImage{32, 32, window_icon};
    return config;
}

WindowOptions window_options(const char* label, WindowUrl url) {
    WindowOptions options;
    options.label = label;
    options.url = std::move(url);
    options.title = label;
    return options;
}

std::string icon_data_url() {
    gchar* base64 = g_base64_encode(icon_png().data(), icon_png().size());
    std::string url = std::string("data:image/png;base64,") + base64;
    g_free(base64);
    return url;
}

}  // namespace orvane::test_support
