// The port number as the environment writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// Strict unsigned 16-bit decimal: an optional single '+', then one or more
// ASCII digits (leading zeros allowed) and nothing else.
std::optional<std::uint16_t> parse_port(std::string_view text);

}  // namespace orvane
