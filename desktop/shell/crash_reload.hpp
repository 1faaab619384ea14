// When a web view whose web-content process has ended (a crash, the system
// reclaiming memory) reloads its page, the same for every backend: at once,
// instead of leaving the window blank, but not again when the page dies
// within CRASH_RELOAD_SETTLE_TIME of the last such reload, so that a page
// that kills its process as it loads does not reload in a loop. Plain C++;
// the backend keeps one per web view and asks it on the main thread.
#pragma once

#include <chrono>
#include <optional>

namespace orvane::shell {

inline constexpr std::chrono::seconds CRASH_RELOAD_SETTLE_TIME{10};

class CrashReload {
public:
    using Clock = std::chrono::steady_clock;

    // Called when the view's web-content process has ended, at `now`: whether
    // to reload the page. A page that died again within the settle time of the
    // last reload is left as it is.
    bool should_reload(Clock::time_point now);

private:
    std::optional<Clock::time_point> last_reload_;
};

}  // namespace orvane::shell
