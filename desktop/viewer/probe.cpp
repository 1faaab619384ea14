#include "viewer/probe.hpp"

#include <array>

#include "sys/tcp.hpp"

namespace orvane {

bool probe_viewer(std::uint16_t port, const StopFlag& stop) {
    const int wake = stop.wake_descriptor();
    const sys::UniqueFd socket = sys::connect_loopback(port, PROBE_CONNECT_TIMEOUT, wake);
    if (!socket) return false;

    if (sys::send_all(socket.get(), probe_request(port)) != 0) return false;

    std::array<char, PROBE_BUFFER_SIZE> buffer{};
    const auto received = sys::receive(socket.get(), buffer, PROBE_RECEIVE_TIMEOUT, wake);
    if (!received || *received == 0) return false;
    return answer_has_marker(std::span(buffer.data(), *received));
}

}  // namespace orvane
