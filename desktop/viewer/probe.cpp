#include "viewer/probe.hpp"

#include <algorithm>
#include <array>

#include "sys/tcp.hpp"

namespace orvane {
namespace {

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string probe_request(std::uint16_t port) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
}

bool answer_has_marker(std::span<const char> answer) {
    const auto found = std::search(answer.begin(), answer.end(), LOCAL_ONLY_MARKER.begin(), LOCAL_ONLY_MARKER.end(),
                                   [](char got, char want) { return fold_ascii(got) == want; });
    return found != answer.end();
}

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
