#include "viewer/start_lock.hpp"

#include <initializer_list>
#include <optional>
#include <string>

#include "viewer/stop_flag.hpp"

namespace orvane {

std::string start_lock_path(const StartInputs& inputs) {
    std::string directory = "/tmp";
    for (const std::optional<std::string>* candidate : {&inputs.runtime_dir, &inputs.temporary_dir}) {
        if (*candidate && (*candidate)->starts_with('/')) {
            directory = **candidate;
            break;
        }
    }
    while (directory.size() > 1 && directory.ends_with('/')) directory.pop_back();
    if (directory != "/") directory += '/';
    return directory + "orvane-desktop-" + std::to_string(inputs.user_id) + "-" +
           std::to_string(inputs.preferred_port) + ".lock";
}

std::optional<sys::FileLock> take_start_lock(const StartInputs& inputs, const StopFlag& stop) {
    auto lock = sys::FileLock::open(start_lock_path(inputs));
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
