/*
 * Probes a port in one pass: connect, send the request, receive once, search for the marker. A
 * failed connection gives NoListener, while a later failure or a missing marker gives NoViewerYet.
 */
#include "viewer/probe.hpp"

#include <array>

#include "sys/tcp.hpp"

namespace orvane {

bool probe_viewer(std::uint16_t port, const StopFlag& stop) { return probe_port(port, stop) == ProbeOutcome::Viewer; }

ProbeOutcome probe_port(std::uint16_t port, const StopFlag& stop) {
    const int wake = stop.wake_descriptor();
    const sys::UniqueFd socket = sys::connect_loopback(port, PROBE_CONNECT_TIMEOUT, wake);
    if (!socket) return ProbeOutcome::NoListener;

    if (sys::send_all(socket.get(), probe_request(port)) != 0) return ProbeOutcome::NoViewerYet;

    std::array<char, PROBE_BUFFER_SIZE> buffer{};
    const auto received = sys::receive(socket.get(), buffer, PROBE_RECEIVE_TIMEOUT, wake);
    // Zero bytes mean the peer closed its side without answering, so there is nothing to search.
    if (!received || *received == 0) return ProbeOutcome::NoViewerYet;
    return answer_has_marker(std::span(buffer.data(), *received)) ? ProbeOutcome::Viewer : ProbeOutcome::NoViewerYet;
}

}  // namespace orvane
