/*
 * Spaces out reloads by the last one granted.
 */
#include "shell/crash_reload.hpp"

namespace orvane::shell {

bool CrashReload::should_reload(Clock::time_point now) {
    // Refusing keeps the old time; exactly 10 s after it passes.
    if (last_reload_ && now - *last_reload_ < CRASH_RELOAD_SETTLE_TIME) return false;
    last_reload_ = now;
    return true;
}

}  // namespace orvane::shell
