// The page set, configuration and app runs the shell's GUI tests share, on
// any backend.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"

namespace orvane::test_support {

inline const std::string POLICY =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src http://127.0.0.1:*";
inline constexpr int ICON_WIDTH = 3;  // of the fixture's icon.png, 2 pixels high
inline constexpr int ICON_SIZE = 4;   // of the fixture's window icon, square

// Served under POLICY: index.html (two nonce'd style elements and the image
// #mark), styled.html (two nonce'd style elements, one without the nonce, an
// inline style attribute and the input #field), plain.html (the same inline
// style, no placeholder), icon.png and page-stopped.html (the key's name in
// <kbd>, the link #reload to "reload"). The window icon's pixel (x, y) is
// {x * 60, y * 60, 200, 255 - x - y}.
shell::Config fixture_config();
std::string page_text(const char* path);  // the fixture's bytes at "/index.html" etc.
std::span<const std::uint8_t> icon_png();

// Options for a window titled by its label; the other fields keep their
// defaults.
shell::WindowOptions window_options(const char* label, shell::WindowUrl url = shell::AppPath{"index.html"});

using Log = std::vector<std::string>;
std::string event_name(shell::RunEvent event);

// Aborts the process should a run outlast two minutes; told to stop and
// joined when it goes.
class Watchdog {
public:
    Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// Builds an app from fixture_config() whose setup hook logs "setup" (or
// "setup off main") and opens `windows`, logging any refusal, and runs it,
// logging every run event. `drive` runs after Ready, on the main thread
// inside the loop; `after_event` after each event has been logged. The
// process aborts should the run last more than two minutes.
int run_app(Log& log, const std::vector<shell::WindowOptions>& windows,
            const std::function<void(shell::App&, Log&)>& drive,
            const std::function<void(shell::RunEvent, Log&)>& after_event = nullptr);

// Logs why a step failed and closes every window, so that the run still ends.
void fail_step(Log& log, const std::string& why);

// How a test run in a child process ended, and what it printed.
struct ChildRun {
    int status = 0;  // the wait status
    std::string out;
    std::string err;
};

// Runs this test binary again with only the test `filter` and with the
// environment variable `marker` set to `value` (the child test runs only when
// it sees it). A child still running after 60 s is killed, and the test fails.
ChildRun run_in_child(const char* filter, const char* marker, const char* value = "1");

}  // namespace orvane::test_support
