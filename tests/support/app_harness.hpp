// Drives the real orvane-desktop binary inside the test's display: starts it
// with a chosen environment, finds its windows, sends keys, waits for its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace orvane::test_support {

struct WindowInfo {
    std::string id;
    std::string name;
    int width = 0;
    int height = 0;
};

// The built orvane-desktop program, and the staged bundle.
std::string desktop_binary();
std::filesystem::path staged_bundle();

class AppProcess {
public:
    // Starts `program` (the built orvane-desktop unless named) with these
    // `environment` changes: a value sets the variable, nothing unsets it;
    // the `ignored` signals it starts with ignored, as nohup or a shell's
    // background job hands them down, and the `blocked` ones blocked, as a
    // parent's mask is handed down through exec.
    explicit AppProcess(const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
                        std::string program = desktop_binary(), const std::vector<int>& ignored = {},
                        const std::vector<int>& blocked = {});
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The visible windows of this process, waiting up to `timeout` for one.
    std::optional<WindowInfo> wait_for_window(std::chrono::milliseconds timeout) const;
    std::vector<WindowInfo> windows() const;
    // Activates the window and types the key combination ("ctrl+w").
    void press(const WindowInfo& window, const std::string& keys) const;
    // Asks the window manager to close the window, as its close button does.
    void close_by_window_manager(const WindowInfo& window) const;
    // The exit status once the app has ended within `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    std::string standard_error() const;

private:
    std::filesystem::path stderr_file_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace orvane::test_support
