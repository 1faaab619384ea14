// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// What differs between the systems in making and writing to a TCP socket.
#pragma once

#include "sys/unique_fd.hpp"

namespace orvane::sys {

// A new IPv4 stream socket, close-on-exec and non-blocking, that never
// raises SIGPIPE when written to with send_flags(); empty on failure.
UniqueFd open_tcp_socket();

// The flags for send() that keep a write to a closed connection from raising SIGPIPE.
int send_flags();

}  // namespace orvane::sys
