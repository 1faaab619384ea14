// Watching the end of a viewer the app did not launch.
#pragma once

#include <cstdint>
#include <optional>

#include "sys/exit_watch.hpp"

namespace orvane {

// A watch on the end of the process that listens on the viewer's port now:
// this user's own, found and still holding the port once the watch is open
// (so the watch is of that process, not of one that took its id over).
// Nothing when it cannot be found or watched; the caller then learns of
// the viewer's end by asking it.
std::optional<sys::ExitWatch> watch_listener(std::uint16_t port);

}  // namespace orvane
