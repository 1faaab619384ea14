// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// Which process listens on a loopback TCP port.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace orvane::sys {

// The process that holds the socket listening on 127.0.0.1:<port> (bound to
// that address, or to every address) when it is one of this user's own;
// nothing when there is none, it is another user's, or the system will not
// say (a permission refused). Where several processes share that socket,
// one of them.
std::optional<pid_t> loopback_listener_owner(std::uint16_t port);

}  // namespace orvane::sys
