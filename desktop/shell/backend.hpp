// What App needs from a platform backend: GTK + WebKitGTK (gtk/) or Cocoa +
// WKWebView (cocoa/); only the backend includes toolkit headers.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shell/shell.hpp"

namespace orvane::shell {

class Backend {
public:
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    virtual ~Backend() = default;

    virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;

    // App::load_window and App::reload_window: the window by its label, with
    // its home kept in the WindowList (set_home) and the reload decided by
    // decide_reload.
    virtual std::expected<void, std::string> load_window(std::string_view label, const WindowUrl& url) = 0;
    virtual std::expected<void, std::string> reload_window(std::string_view label) = 0;

    // Queues `task` for the main thread's event loop; callable from any
    // thread. Tasks run in the order posted; what is queued when the loop
    // ends is dropped.
    virtual void post(std::function<void()> task) = 0;

    // Starts the web engine ahead of the first window; shows nothing.
    virtual void warm_up() = 0;

    // Runs the event loop on the calling thread: calls on_ready once when the
    // loop is ready, delivers ExitRequested through on_event when the last
    // window has been destroyed, and Exit once the loop has ended. Returns the
    // exit status.
    virtual int run(const std::function<void()>& on_ready, const std::function<void(RunEvent)>& on_event) = 0;

    // What the backend tells the App about its windows, on the main thread.
    struct WindowEvents {
        // The user asked to reload the window (its key, the menu, a shell
        // page's reload button: NavigationDecision::Reload).
        std::function<void(std::string_view label)> reload_requested;
        // A load in the window failed (Builder::load_failed says which).
        std::function<void(std::string_view label, std::string_view url)> load_failed;
        // A main-frame load started or settled (Builder::main_load).
        std::function<void(std::string_view label, std::string_view url, LoadStage stage)> main_load;
    };
    // Set by the App whenever it is made or moved; before that, a reload
    // request reloads the window and a failed load is told to nobody.
    void set_window_events(WindowEvents events) { events_ = std::move(events); }

protected:
    // For the backend, on the main thread.
    void request_reload(std::string_view label) {
        if (events_.reload_requested) {
            events_.reload_requested(label);
        } else {
            (void)reload_window(label);
        }
    }
    void report_load_failure(std::string_view label, std::string_view url) {
        if (events_.load_failed) events_.load_failed(label, url);
    }
    void report_main_load(std::string_view label, std::string_view url, LoadStage stage) {
        if (events_.main_load) events_.main_load(label, url, stage);
    }

private:
    WindowEvents events_;
};

// Hands `url` to the user's default program for its scheme (the browser for
// http and https, the mail program for mailto), outside the app; the error
// says why it could not be. GTK: GIO's default handler; Cocoa: NSWorkspace.
std::expected<void, std::string> open_outside(const std::string& url);

// Initialises the toolkit and registers the embedded-page origin; calls
// `connected` once the window system has accepted the app, before the web
// engine starts.
std::expected<std::unique_ptr<Backend>, std::string> make_backend(const Config& config,
                                                                  const std::function<void()>& connected);

}  // namespace orvane::shell
