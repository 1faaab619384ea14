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
    std::optional<pid_t> owner;  // _NET_WM_PID, read when first mapped
};

class WindowWatch {
public:
    // Watches the display named by $DISPLAY.
    static std::expected<WindowWatch, std::string> open();

    // Readable when events arrive. Nothing waits in the queue between calls
    // of this class, so a wait on it misses none.
    int fd() const;

    // Handles every event that has arrived, without waiting.
    void pump();

    // A new run: forgets every window seen so far.
    void forget();

    // The windows that name `pid` as their process, in the order they were created.
    std::vector<SeenWindow> owned_by(pid_t pid);

    // Focuses the window, then presses and releases Ctrl+W through the XTest
    // extension, as a user at the keyboard would; the moment the key press left.
    std::expected<std::int64_t, std::string> press_ctrl_w(unsigned long window);

private:
    struct CloseDisplay {
        void operator()(_XDisplay* display) const;
    };
    explicit WindowWatch(_XDisplay* display) : display_(display) {}

    void handle_one();
    std::optional<pid_t> window_pid(unsigned long window);

    std::unique_ptr<_XDisplay, CloseDisplay> display_;
    std::vector<SeenWindow> windows_;
};

}  // namespace startup_bench
