// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/tcp.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "sys/descriptor_flags.hpp"
#include "sys/socket_platform.hpp"

namespace orvane::sys {

UniqueFd connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
    UniqueFd socket = open_tcp_socket();
    if (!socket) return {};

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return {};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        pollfd waiting{socket.get(), POLLOUT, 0};
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) return {};
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return {};
    }

    if (set_non_blocking(socket.get(), false) != 0) return {};
    return socket;
}

int set_receive_timeout(int fd, std::chrono::microseconds timeout) {
    timeval limit{};
    limit.tv_sec = static_cast<decltype(limit.tv_sec)>(timeout.count() / 1'000'000);
    limit.tv_usec = static_cast<decltype(limit.tv_usec)>(timeout.count() % 1'000'000);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return errno;
    return 0;
}

int send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), send_flags());
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) return errno;
        if (sent == 0) return EPIPE;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return 0;
}

std::expected<std::size_t, int> receive(int fd, std::span<char> buffer) {
    const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (received < 0) return std::unexpected(errno);
    return static_cast<std::size_t>(received);
}

}  // namespace orvane::sys
