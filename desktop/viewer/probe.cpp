#include "viewer/probe.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "sys/tcp.hpp"

namespace orvane {
namespace {

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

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
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(PROBE_RECEIVE_TIMEOUT.count() / 1'000'000);
    timeout.tv_usec = static_cast<suseconds_t>(PROBE_RECEIVE_TIMEOUT.count() % 1'000'000);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    if (!send_all(socket.get(), probe_request(port))) return false;

    std::array<char, PROBE_BUFFER_SIZE> buffer{};
    const ssize_t received = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
    if (received <= 0) return false;
    return answer_has_marker(std::span(buffer.data(), static_cast<std::size_t>(received)));
}

}  // namespace orvane
