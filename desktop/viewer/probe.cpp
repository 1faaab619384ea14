#include "viewer/probe.hpp"

#include <array>

#include "sys/tcp.hpp"

namespace orvane {

bool probe_viewer(std::uint16_t port) {
    const sys::UniqueFd socket = sys::connect_loopback(port, PROBE_CONNECT_TIMEOUT);
    if (!socket) return false;

    // Without the timeout the probe still works, only unbounded; carry on.
    (void)sys::set_receive_timeout(socket.get(), PROBE_RECEIVE_TIMEOUT);

    if (sys::send_all(socket.get(), probe_request(port)) != 0) return false;

    std::array<char, PROBE_BUFFER_SIZE> buffer{};
    const auto received = sys::receive(socket.get(), buffer);
    if (!received || *received == 0) return false;
    return answer_has_marker(std::span(buffer.data(), *received));
}

}  // namespace orvane
