// One user gesture opens at most one window outside the app, as a browser
// lets one gesture make one pop-up: a click whose handler calls
// window.open() twenty times starts the user's browser once. The same for
// every backend; the backend tells of the user's input and asks before it
// opens a window outside.
#pragma once

#include <cstdint>

namespace orvane::shell {

class GestureGate {
public:
    // The user pressed a button or a key, or touched the page: a gesture.
    void input() { ++gestures_; }
    // Whether a window may open outside now: once for each gesture, and
    // never before the first.
    [[nodiscard]] bool take() {
        if (taken_ == gestures_) return false;
        taken_ = gestures_;
        return true;
    }

private:
    std::uint64_t gestures_ = 0;
    std::uint64_t taken_ = 0;
};

}  // namespace orvane::shell
