// Top-level windows as the X server sees them: when each was created and first
// mapped (stamped as the events arrive) and which process it names as its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace startup_bench {

struct SeenWindow {
    unsigned long id = 0;
    std::int64_t created_ns = 0;
    std::optional<std::int64_t> mapped_ns;
    std::optional<pid_t> owner;  // _NET_WM_PID
};

class WindowWatch {
public:
    static std::expected<WindowWatch, std::string> open();  // the display named by $DISPLAY

    // Readable when events arrive. pump() handles every event that has arrived
    // and leaves none in the queue, so a wait on fd() misses none.
    int fd() const;
    void pump();
    void forget();  // a new run: forgets every window seen so far

    // The windows that name `pid` as their process, in the order they were created.
    std::vector<SeenWindow> owned_by(pid_t pid);

    // Focuses the window, then presses and releases Ctrl+W through the XTEST
    // extension, as a user at the keyboard would; the moment the key press left.
    std::int64_t press_ctrl_w(unsigned long window);

private:
    struct CloseDisplay {
        void operator()(_XDisplay* display) const;
    };
    explicit WindowWatch(_XDisplay* display) : display_(display) {}

    std::unique_ptr<_XDisplay, CloseDisplay> display_;
    std::vector<SeenWindow> windows_;
};

}  // namespace startup_bench
