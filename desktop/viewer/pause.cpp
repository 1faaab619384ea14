#include "viewer/pause.hpp"

#include <condition_variable>
#include <mutex>

namespace orvane {

bool pause_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop) {
    if (stop.stop_requested()) return false;
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Nothing but the stop request ends the wait early; the predicate keeps
    // spurious wake-ups from cutting it short.
    (void)woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace orvane
