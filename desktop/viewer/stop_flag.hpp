// A request to stop, made from one thread and seen by the waits of another.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "sys/pipe.hpp"

namespace orvane {

// The failure a step of the start gives back when it was asked to stop; it is
// never shown.
inline constexpr std::string_view STARTUP_STOPPED = "the start was stopped";

// Set once, never cleared. Any thread may request the stop; the thread doing
// the work checks it between steps, sleeps through `pause_for`, and hands
// `wake_descriptor` to the system waits it makes (a socket's), so that none of
// them outlasts the request.
class StopFlag {
public:
    StopFlag();
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    // From any thread, any number of times.
    void request();
    bool requested() const noexcept { return requested_.load(std::memory_order_acquire); }

    // Sleeps for `duration` unless the stop is requested first (or already).
    // True when the whole pause passed, false when it was stopped.
    bool pause_for(std::chrono::nanoseconds duration) const;

    // Readable from the moment the stop is requested; -1 when no pipe could
    // be made, and then only `requested` and `pause_for` see the request.
    int wake_descriptor() const noexcept { return wake_.read_end.get(); }

    // A flag nobody requests, for a call that has no stop to heed.
    static const StopFlag& never();

private:
    struct NoPipe {};
    explicit StopFlag(NoPipe);

    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable woken_;
    sys::Pipe wake_;
};

}  // namespace orvane
