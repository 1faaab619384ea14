// Loopback TCP connections with a connect timeout.
#pragma once

#include <chrono>
#include <cstdint>

#include "sys/unique_fd.hpp"

namespace orvane::sys {

// A blocking TCP socket connected to 127.0.0.1:port, or an empty UniqueFd
// when the connection is refused, the timeout runs out or anything fails.
UniqueFd connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace orvane::sys
