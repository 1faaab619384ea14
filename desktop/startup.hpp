// The setup hook: find or launch the viewer, wait for it, open its window;
// or print the failure and open the error window. The finding, launching and
// waiting run on a worker thread, so the event loop keeps running meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/start_lock.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

class ViewerChild;

// The app's managed record of its start: the worker thread that chooses the
// port, launches the viewer and waits for it. What it has to show comes back
// to the main thread through App::post: the main window, or the failure
// display. The worker outlives its start: on Linux a launched viewer's
// parent-death signal is tied to the thread that started it, so that thread
// stays until the app ends.
class StartupTask {
public:
    StartupTask() = default;
    StartupTask(const StartupTask&) = delete;
    StartupTask& operator=(const StartupTask&) = delete;
    // Stops the start as stop() does, then lets the worker end and joins it.
    ~StartupTask();

    // Starts the worker, which stores a ready launched viewer in `slot`. The
    // app calls it as soon as the window system has accepted it, so that the
    // viewer starts while the toolkit and the web engine do. Only the first
    // call starts anything.
    void begin(ViewerChild& slot);
    // Hands the app to the start once its event loop is ready (the setup
    // hook, on the main thread), beginning the start if nothing has yet. From
    // then on what the worker sends runs on the main thread; what it sent
    // before runs right after the setup hook.
    void attach(shell::App& app);
    // Asks the start to stop and waits until it has ended. A viewer it
    // launched that has not answered has been stopped as at the app's end
    // (TERM, the grace period, KILL) and reaped by then; one that answered is
    // in ViewerChild. Does nothing when no worker runs.
    void stop();

private:
    // The start itself, on the worker: reads the process's inputs, then
    // finds or launches the viewer with them.
    void run(ViewerChild& slot);
    // From the worker: runs `task` on the main thread once the app is there.
    void deliver(std::function<void(shell::App&)> task);

    std::mutex mutex_;  // guards the four below
    shell::App* app_ = nullptr;
    std::vector<std::function<void(shell::App&)>> undelivered_;
    bool settled_ = false;   // the start has ended, whatever its outcome
    bool released_ = false;  // the worker may end
    std::condition_variable changed_;
    StopFlag stop_;
    std::thread worker_;
};

// The setup hook: hands the app to its StartupTask and returns.
void run_startup(shell::App& app);

// Everything up to the main window, on the calling thread, from `inputs`
// alone: takes the start lock (going on without it once `lock_wait` has
// passed), chooses the port, and unless a viewer answers there already,
// launches one (then calls `launched`), waits for it and stores it in `slot`.
// Gives back the port to show, or the failure message (STARTUP_STOPPED once
// `stop` was requested; nothing is left running then).
std::expected<std::uint16_t, std::string> find_or_launch_viewer(
    const StartInputs& inputs, ViewerChild& slot, const std::function<void()>& launched, const StopFlag& stop,
    std::chrono::nanoseconds lock_wait = START_LOCK_WAIT_LIMIT);

std::expected<void, std::string> open_main_window(shell::App& app, std::uint16_t port);

// "Orvane: <message>" on standard error, then the error window.
void show_startup_failure(shell::App& app, std::string_view message);

shell::WindowOptions main_window_options(std::string url);
shell::WindowOptions error_window_options();

}  // namespace orvane
