#include "viewer/stop_flag.hpp"

#include <utility>

#include "sys/pipe.hpp"

namespace orvane {

StopFlag::StopFlag() {
    if (auto pipe = sys::open_pipe()) wake_ = *std::move(pipe);
}

StopFlag::StopFlag(NoPipe) {}

void StopFlag::request() {
    {
        // Under the mutex, so that a pause between its check and its wait
        // cannot miss the notification.
        const std::lock_guard lock(mutex_);
        if (requested_.exchange(true, std::memory_order_acq_rel)) return;
    }
    woken_.notify_all();
    // The pipe is empty until now, so the one byte always fits.
    if (wake_.write_end) (void)sys::write_byte(wake_.write_end.get());
}

bool StopFlag::pause_for(std::chrono::nanoseconds duration) const {
    std::unique_lock lock(mutex_);
    return !woken_.wait_for(lock, duration, [this] { return requested(); });
}

const StopFlag& StopFlag::never() {
    static const StopFlag flag{NoPipe{}};
    return flag;
}

}  // namespace orvane
