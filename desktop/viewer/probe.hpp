// The readiness probe: does an Orvane viewer answer on a loopback port now?
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "viewer/rules/probe_text.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

inline constexpr std::chrono::milliseconds PROBE_CONNECT_TIMEOUT{250};
inline constexpr std::chrono::milliseconds PROBE_RECEIVE_TIMEOUT{1500};
inline constexpr std::size_t PROBE_BUFFER_SIZE = 2048;  // bytes
// One request, one receive, one marker search. Never fails: every failure is
// false. Takes at most about 250 ms + 1.5 s, and ends at once, false, when
// `stop` is requested.
bool probe_viewer(std::uint16_t port, const StopFlag& stop = StopFlag::never());

// What one probe met, for a caller that paces its probes by it.
enum class ProbeOutcome {
    Viewer,       // the marker came back
    NoListener,   // the connection was not made: refused, timed out, failed
    NoViewerYet,  // something accepted the connection but gave no marker
};
// probe_viewer, telling apart the two ways of not answering.
ProbeOutcome probe_port(std::uint16_t port, const StopFlag& stop = StopFlag::never());

}  // namespace orvane
