#include "viewer/listener_watch.hpp"

#include "sys/listener_owner.hpp"

namespace orvane {

std::optional<sys::ExitWatch> watch_listener(std::uint16_t port) {
    const auto owner = sys::loopback_listener_owner(port);
    if (!owner) return std::nullopt;
    auto watch = sys::ExitWatch::open(*owner);
    if (!watch) return std::nullopt;
    // Looked up again with the watch open: had the process ended and its id
    // been taken over in between, another process (or none) holds the port.
    if (sys::loopback_listener_owner(port) != owner) return std::nullopt;
    return std::move(*watch);
}

}  // namespace orvane
