/*
 * Names the start lock's file and polls for the lock until it is taken, fails, times out or a stop
 * is requested. User id and preferred port are both in the name, so starts that differ in either
 * do not wait for each other.
 */
#include "viewer/start_lock.hpp"

#include <algorithm>
#include <chrono>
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
    // "/run/user/1000//" has become "/run/user/1000" and gains one slash; "/" already ends in its
    // own.
    if (directory != "/") directory += '/';
    return directory + "orvane-desktop-" + std::to_string(inputs.user_id) + "-" +
           std::to_string(inputs.preferred_port) + ".lock";
}

std::optional<sys::FileLock> take_start_lock(const StartInputs& inputs, const StopFlag& stop,
                                             std::chrono::nanoseconds give_up_after) {
    const auto deadline = std::chrono::steady_clock::now() + give_up_after;
    auto lock = sys::FileLock::open(start_lock_path(inputs));
    if (!lock) return std::nullopt;
    for (;;) {
        const auto taken = lock->try_lock();
        // An empty result is a failed attempt and ends the wait; a false value means the lock is
        // held elsewhere.
        if (!taken) return std::nullopt;
        if (*taken) break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= left.zero()) return std::nullopt;
        // With 10 ms left the pause is 10 ms, not 25, and one last try follows.
        if (!stop.pause_for(std::min<std::chrono::nanoseconds>(START_LOCK_POLL_INTERVAL, left))) return std::nullopt;
    }
    return *std::move(lock);
}

}  // namespace orvane
