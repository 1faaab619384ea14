// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// Loopback TCP connections with a connect timeout, and their reads and writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "sys/unique_fd.hpp"

namespace orvane::sys {

// `wake_fd` in the calls below: a descriptor that becomes readable when the
// caller is asked to give up (-1: none). A wait that it ends fails at once.

// A blocking TCP socket connected to 127.0.0.1:port, or an empty UniqueFd
// when the connection is refused, the timeout runs out, `wake_fd` becomes
// readable or anything fails.
UniqueFd connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout, int wake_fd = -1);

// Writes all of `data`, going on after EINTR. A closed connection is a
// failure, never SIGPIPE. Returns 0 or an error number (EPIPE for a write
// that took nothing).
int send_all(int fd, std::string_view data);

// One receive into `buffer` once the socket has something to read: the count
// of bytes (0 at the end of the stream) or the error number: EAGAIN when the
// timeout ran out first, ECANCELED when `wake_fd` became readable first.
std::expected<std::size_t, int> receive(int fd, std::span<char> buffer, std::chrono::milliseconds timeout,
                                        int wake_fd = -1);

}  // namespace orvane::sys
