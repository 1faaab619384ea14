// The readiness probe: does an Orvane viewer answer on a loopback port now?
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::chrono::milliseconds PROBE_CONNECT_TIMEOUT{250};
inline constexpr std::chrono::microseconds PROBE_RECEIVE_TIMEOUT{1'500'000};
inline constexpr std::size_t PROBE_BUFFER_SIZE = 2048;  // bytes
inline constexpr std::string_view LOCAL_ONLY_MARKER = "x-orvane-local-only: true";

// "GET / HTTP/1.1\r\nHost: 127.0.0.1:<port>\r\nConnection: close\r\n\r\n"
std::string probe_request(std::uint16_t port);

// True when the bytes, with ASCII capitals folded to lower case, contain the
// marker as one contiguous run.
bool answer_has_marker(std::span<const char> answer);

// One request, one receive, one marker search. Never fails: every failure is
// false. Takes at most about 250 ms + 1.5 s.
bool probe_viewer(std::uint16_t port);

}  // namespace orvane
