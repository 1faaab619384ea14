// Choosing the loopback port the viewer lives on.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "viewer/rules/port_text.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

inline constexpr int PORT_CANDIDATE_COUNT = 12;  // the preferred port and the 11 above it
inline constexpr std::chrono::milliseconds PORT_FREE_CONNECT_TIMEOUT{120};

struct PortChoice {
    std::uint16_t port = 0;  // never 0
    bool reused = false;     // an Orvane viewer already answers on `port`

    friend bool operator==(const PortChoice&, const PortChoice&) = default;
};

// Walks the candidates from the preferred port: the first one with a viewer
// is reused, the first one nothing accepts on is taken. A stop request ends
// the walk before the next candidate, with STARTUP_STOPPED.
std::expected<PortChoice, std::string> choose_viewer_port(std::uint16_t preferred,
                                                          const StopFlag& stop = StopFlag::never());

}  // namespace orvane
