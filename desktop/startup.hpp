// The setup hook: find or launch the viewer, wait for it, open its window;
// or print the failure and open the error window. The finding, launching and
// waiting run on a worker thread, so the event loop keeps running meanwhile.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "shell/shell.hpp"

namespace orvane {

class ViewerChild;

// The app's managed record of its start: the worker thread that chooses the
// port, launches the viewer and waits for it. The result comes back to the
// main thread through App::post: the main window, or the failure display.
class StartupTask {
public:
    // Starts the worker; called once, on the main thread, by the setup hook.
    void start(shell::App& app);
    // Asks the worker to stop and waits until it has ended. A viewer it
    // launched that has not answered is killed and reaped by then; one that
    // answered is in ViewerChild. Does nothing when no worker runs.
    void stop();

private:
    std::jthread worker_;
};

// The setup hook: starts the app's StartupTask and returns.
void run_startup(shell::App& app);

// Everything up to the main window, on the calling thread: takes the start
// lock, chooses the port, and unless a viewer answers there already, launches
// one (then calls `launched`), waits for it and stores it in `slot`. Gives
// back the port to show, or the failure message (STARTUP_STOPPED once `stop`
// was requested; nothing is left running then).
std::expected<std::uint16_t, std::string> start_viewer(ViewerChild& slot, const std::function<void()>& launched,
                                                       const std::stop_token& stop);

std::expected<void, std::string> open_main_window(shell::App& app, std::uint16_t port);

// "Orvane: <message>" on standard error, then the error window.
void show_startup_failure(shell::App& app, std::string_view message);

shell::WindowOptions main_window_options(std::string url);
shell::WindowOptions error_window_options();

}  // namespace orvane
