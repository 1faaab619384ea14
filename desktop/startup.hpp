// The setup hook: find or launch the viewer, wait for it, open its window;
// or print the failure and open the error window. The finding, launching and
// waiting run on a worker thread, so the event loop keeps running meanwhile;
// the same thread watches the viewer afterwards and starts it again when the
// user asks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "sys/exit_watch.hpp"
#include "sys/pipe.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/start_lock.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {

class ViewerChild;

// A main-frame load of the viewer's origin not committed this long after it
// began has the viewer probed once.
inline constexpr std::chrono::seconds VIEWER_LOAD_ANSWER_LIMIT{10};
// A reused viewer whose end cannot be watched is probed this often while the
// main window shows its page.
inline constexpr std::chrono::seconds VIEWER_CHECK_INTERVAL{10};

// The app's managed record of its starts: the worker thread that chooses
// the port, launches the viewer and waits for it, and then watches it. What
// it has to show comes back to the main thread through App::post: the main
// window, the failure display, the page that says the viewer stopped. The
// worker outlives its starts: on Linux a launched viewer's parent-death
// signal is tied to the thread that started it, so one thread makes every
// start and stays until the app ends.
//
// After the first start the main window shows the viewer until it stops:
// - a viewer the app launched is seen to end at once (an exit watch on it,
//   which the worker waits on between starts) and is reaped;
// - a viewer the app reused is seen to end at once too when its process is
//   found (this user's own, listening on the port) and can be watched: the
//   same exit watch, on the process found at that start;
// - otherwise it is seen at the next failed load of its origin in the main
//   window, or at a probe every VIEWER_CHECK_INTERVAL while the window shows
//   its page (a launched viewer too, where the system has no exit watch);
// - a viewer that hangs is seen when a main-frame load of its origin has not
//   committed VIEWER_LOAD_ANSWER_LIMIT after it began, confirmed by one probe.
// Then one line on standard error ("Orvane: Orvane CLI viewer stopped
// (<status>)", or "... stopped answering"), and the main window shows
// VIEWER_STOPPED_PAGE. Its reload (the key, the page's button) starts the
// viewer again as at launch, the window showing the start page meanwhile;
// a failure then shows the line and the error page in the main window,
// whose reload starts again. Nothing starts again unless the user asks.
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
    // Asks the start under way to stop, ends the watch, and waits until no
    // start is under way. A viewer it launched that has not answered has
    // been stopped as at the app's end (TERM, the grace period, KILL) and
    // reaped by then; one that answered is in ViewerChild. Nothing starts
    // afterwards. Does nothing when no worker runs.
    void stop();

    // The reload hook (main thread): the reload of the main window while its
    // viewer is stopped, or its last start again failed, starts the viewer
    // again; while a start runs it does nothing. True when it dealt with
    // the reload, false when the window reloads as usual.
    bool reload(shell::App& app, std::string_view label);
    // The failed-load hook (main thread): a failed load of the viewer's
    // origin in the main window, while it shows the viewer, has the worker
    // probe the viewer once.
    void load_failed(shell::App& app, std::string_view label, std::string_view url);
    // The main-load hook (main thread): a main-frame load of the viewer's
    // origin in the main window, while it shows the viewer, that has not
    // settled VIEWER_LOAD_ANSWER_LIMIT after it started has the worker probe
    // the viewer once.
    void main_load(shell::App& app, std::string_view label, std::string_view url, shell::LoadStage stage);

private:
    enum class Request { None, Start, Check };
    // What the main window shows of the viewer (main thread only).
    enum class Shown { Starting, Viewer, Stopped, Failed };

    // The worker: reads the process's inputs, makes the first start, then
    // serves the requests until the stop.
    void run(ViewerChild& slot);
    // One start; `first`: the one at launch, which opens the windows.
    void start(ViewerChild& slot, const StartInputs& inputs, bool first);
    // Between starts: waits for the next request, meanwhile watching a
    // launched viewer's end (and telling it). None once the stop is asked.
    Request next_request(ViewerChild& slot);
    // Probes the viewer once, and tells when it does not answer.
    void check(ViewerChild& slot);
    // Tells the main thread that the launched viewer ended, with its status.
    void tell_ended(const ChildProcess& child);
    // Tells the main thread that the reused viewer's process ended.
    void tell_reused_ended();
    // After a start: watches the end of a reused viewer's process, or else
    // probes it every VIEWER_CHECK_INTERVAL.
    void watch_reused(std::uint16_t port);
    // From the main thread: hands the worker a request.
    void ask(Request request);
    // From the worker: runs `task` on the main thread once the app is there.
    void deliver(std::function<void(shell::App&)> task);

    // On the main thread, from the worker.
    void show_viewer(shell::App& app, std::uint16_t port, bool first);
    void show_failure(shell::App& app, const std::string& message, bool first);
    void show_stopped(shell::App& app, const std::string& message, const std::string& detail);

    // Main thread only.
    Shown shown_ = Shown::Starting;
    std::uint16_t shown_port_ = 0;  // the viewer's, while Viewer
    bool checking_ = false;         // a Check asked and not yet answered

    // The worker's.
    std::uint16_t port_ = 0;                                           // the last start's port
    std::optional<sys::ExitWatch> reused_watch_;                       // on a reused viewer's process
    std::optional<std::chrono::steady_clock::time_point> next_check_;  // an unwatched reused viewer's
    bool probing_ = false;                                             // next_check_ is kept

    std::mutex mutex_;  // guards the six below
    shell::App* app_ = nullptr;
    std::vector<std::function<void(shell::App&)>> undelivered_;
    bool settled_ = false;   // no start is under way
    bool released_ = false;  // the worker may end
    Request request_ = Request::None;
    // When the main window's load of the viewer began, plus the limit.
    std::optional<std::chrono::steady_clock::time_point> load_limit_;
    std::condition_variable changed_;
    StopFlag stop_;
    sys::Pipe wake_ = sys::open_pipe().value_or(sys::Pipe{});  // a byte for each request and the stop
    std::thread worker_;
};

// The page the main window shows once its viewer has stopped (relative to
// the embedded-page origin), with the status as the window's page detail.
inline constexpr std::string_view VIEWER_STOPPED_PAGE = "viewer-stopped.html";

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

// "http://127.0.0.1:<port>": where the viewer is.
std::string viewer_address(std::uint16_t port);
// The viewer's address parsed, or "Could not parse the local viewer URL: "
// and the parser's description.
std::expected<std::string, std::string> viewer_url(std::uint16_t port);

std::expected<void, std::string> open_main_window(shell::App& app, std::uint16_t port);

// "Orvane: <message>" on standard error, one line.
void print_failure_line(std::string_view message);

// "Orvane: <message>" on standard error, then the error window.
void show_startup_failure(shell::App& app, std::string_view message);

shell::WindowOptions main_window_options(std::string url);
shell::WindowOptions error_window_options();

}  // namespace orvane
