#include "viewer/rules/port_text.hpp"

namespace orvane {

std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t preferred_viewer_port(const std::optional<std::string>& value) {
    // A value that is not UTF-8 cannot be all ASCII digits, so the strict
    // parse turns it away as well.
    if (!value) return DEFAULT_VIEWER_PORT;
    const std::optional<std::uint16_t> port = parse_port(*value);
    return (port && *port != 0) ? *port : DEFAULT_VIEWER_PORT;
}

}  // namespace orvane
