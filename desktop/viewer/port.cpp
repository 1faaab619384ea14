#include "viewer/port.hpp"

#include <algorithm>

#include "sys/tcp.hpp"
#include "viewer/probe.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

std::expected<PortChoice, std::string> choose_viewer_port(std::uint16_t preferred, const StopFlag& stop) {
    const unsigned last = std::min(65535u, preferred + unsigned{PORT_CANDIDATE_COUNT} - 1);
    for (unsigned candidate = preferred; candidate <= last; ++candidate) {
        if (stop.requested()) return std::unexpected(std::string(STARTUP_STOPPED));
        const auto port = static_cast<std::uint16_t>(candidate);
        const bool answers = probe_viewer(port, stop);
        // Something that accepts a connection holds the port; anything else
        // (refused, timed out, failed) counts as free.
        const bool held = answers || sys::connect_loopback(port, PORT_FREE_CONNECT_TIMEOUT, stop.wake_descriptor());
        // A stop cuts the probe or the connection short, which proves nothing.
        if (stop.requested()) return std::unexpected(std::string(STARTUP_STOPPED));
        if (answers) return PortChoice{port, true};
        if (!held) return PortChoice{port, false};
    }
    return std::unexpected("No local port was available between " + std::to_string(preferred) + " and " +
                           std::to_string(last));
}

}  // namespace orvane
