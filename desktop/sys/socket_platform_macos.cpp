// macOS only: no SOCK_* creation flags and no MSG_NOSIGNAL; fcntl after
// creation and SO_NOSIGPIPE on the socket instead. (The gap before
// FD_CLOEXEC is harmless: children start with POSIX_SPAWN_CLOEXEC_DEFAULT.)
#if !defined(__APPLE__)
#error "socket_platform_macos.cpp is for macOS"
#endif

#include <sys/socket.h>

#include "sys/descriptor_flags.hpp"
#include "sys/socket_platform.hpp"

namespace orvane::sys {

UniqueFd open_tcp_socket() {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
    if (!socket) return {};
    const int yes = 1;
    if (set_close_on_exec(socket.get()) != 0 || set_non_blocking(socket.get(), true) != 0 ||
        ::setsockopt(socket.get(), SOL_SOCKET, SO_NOSIGPIPE, &yes, sizeof yes) != 0) {
        return {};
    }
    return socket;
}

int send_flags() { return 0; }

}  // namespace orvane::sys
