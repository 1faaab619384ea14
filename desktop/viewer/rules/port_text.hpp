// The port number as the environment writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::uint16_t DEFAULT_VIEWER_PORT = 17872;

// Strict unsigned 16-bit decimal: an optional single '+', then one or more
// ASCII digits (leading zeros allowed) and nothing else.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The port ORVANE_VIEWER_PORT's value names when it parses to a port other
// than 0; the default when it does not, or is not set.
std::uint16_t preferred_viewer_port(const std::optional<std::string>& value);

}  // namespace orvane
