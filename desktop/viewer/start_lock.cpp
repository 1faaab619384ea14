#include "viewer/start_lock.hpp"

#include <cstdlib>

#include "sys/process.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

std::string start_lock_path(std::uint16_t preferred_port) {
    std::string directory = "/tmp";
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] == '/') {
            directory = value;
            break;
        }
    }
    while (directory.size() > 1 && directory.ends_with('/')) directory.pop_back();
    if (directory != "/") directory += '/';
    return directory + "orvane-desktop-" + std::to_string(sys::effective_user_id()) + "-" + std::to_string(preferred_port) +
           ".lock";
}

std::optional<sys::FileLock> take_start_lock(std::uint16_t preferred_port, const StopFlag& stop) {
    auto lock = sys::FileLock::open(start_lock_path(preferred_port));
    if (!lock) return std::nullopt;
    for (;;) {
        const auto taken = lock->try_lock();
        if (!taken) return std::nullopt;
        if (*taken) break;
        if (!stop.pause_for(START_LOCK_POLL_INTERVAL)) return std::nullopt;
    }
    return *std::move(lock);
}

}  // namespace orvane
