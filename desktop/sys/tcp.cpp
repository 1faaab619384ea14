// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/tcp.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cerrno>

#include "sys/descriptor_flags.hpp"
#include "sys/socket_platform.hpp"

namespace orvane::sys {
namespace {

// How a wait ended. Failed leaves the cause in errno, which receive() reads straight after.
enum class Readiness { Ready, TimedOut, Woken, Failed };

// Waits until `fd` has one of `events`, `wake_fd` is readable or the
// deadline passes; EINTR goes on waiting for what is left.
Readiness wait_until(int fd, short events, std::chrono::steady_clock::time_point deadline, int wake_fd) {
    std::array<pollfd, 2> waiting{{{fd, events, 0}, {wake_fd, POLLIN, 0}}};
    const nfds_t count = wake_fd >= 0 ? 2 : 1;
    for (;;) {
        // Taken afresh each round, so interruptions do not lengthen the wait. Rounded up: 0.4 ms
        // left polls for 1 ms, where rounding down to 0 would report a timeout early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Readiness::TimedOut;
        const int ready = ::poll(waiting.data(), count, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Readiness::Failed;
        if (ready == 0) continue;  // the deadline is checked above
        // Looked at before `fd`, so a request to give up wins when both are ready. Nothing is read
        // from `wake_fd`, so while it stays readable later waits on it end too.
        if (count == 2 && waiting[1].revents != 0) return Readiness::Woken;
        // poll also reports POLLERR and POLLHUP unasked: Ready does not mean success, and the
        // callers learn of an error from their next call.
        return Readiness::Ready;
    }
}

}  // namespace

UniqueFd connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout, int wake_fd) {
    UniqueFd socket = open_tcp_socket();
    if (!socket) return {};

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return {};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (wait_until(socket.get(), POLLOUT, deadline, wake_fd) != Readiness::Ready) return {};
        // A refused connection ends the wait as well; SO_ERROR tells it from an established one.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return {};
    }

    // Non-blocking mode served the timed connect only. send_all() relies on blocking: it would
    // return EAGAIN on a full send buffer.
    if (set_non_blocking(socket.get(), false) != 0) return {};
    return socket;
}

// After an error, part of `data` may already have gone out; how much is not reported.
int send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), send_flags());
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) return errno;
        if (sent == 0) return EPIPE;
        // A send may take less than asked: 4 of 10 bytes leaves 6 for the next round.
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return 0;
}

std::expected<std::size_t, int> receive(int fd, std::span<char> buffer, std::chrono::milliseconds timeout,
                                        int wake_fd) {
    // A timeout of zero gives EAGAIN without polling, even with data waiting.
    switch (wait_until(fd, POLLIN, std::chrono::steady_clock::now() + timeout, wake_fd)) {
        case Readiness::Ready:
            break;
        case Readiness::TimedOut:
            return std::unexpected(EAGAIN);
        case Readiness::Woken:
            return std::unexpected(ECANCELED);
        case Readiness::Failed:
            return std::unexpected(errno);
    }
    ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
    while (received < 0 && errno == EINTR) received = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (received < 0) return std::unexpected(errno);
    return static_cast<std::size_t>(received);
}

}  // namespace orvane::sys
