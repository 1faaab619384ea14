// Linux only: SOCK_CLOEXEC and SOCK_NONBLOCK at creation, MSG_NOSIGNAL on each send.
#if !defined(__linux__)
#error "socket_platform_linux.cpp is for Linux"
#endif

#include <sys/socket.h>

#include "sys/socket_platform.hpp"

namespace orvane::sys {

UniqueFd open_tcp_socket() { return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

int send_flags() { return MSG_NOSIGNAL; }

}  // namespace orvane::sys
