// What the readiness probe sends, and what it looks for in the answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view LOCAL_ONLY_MARKER = "x-orvane-local-only: true";

// "GET / HTTP/1.1\r\nHost: 127.0.0.1:<port>\r\nConnection: close\r\n\r\n"
std::string probe_request(std::uint16_t port);

// True when the bytes, with ASCII capitals folded to lower case, contain the
// marker as one contiguous run.
bool answer_has_marker(std::span<const char> answer);

}  // namespace orvane
