// What App needs from a platform backend: GTK + WebKitGTK (gtk/) or Cocoa +
// WKWebView (cocoa/); only the backend includes toolkit headers.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace orvane::shell {

class Backend {
public:
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    virtual ~Backend() = default;

    virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;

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
    virtual int run(const std::function<void()>& on_ready,
                    const std::function<void(RunEvent)>& on_event) = 0;
};

// Initialises the toolkit and registers the embedded-page origin; calls
// `connected` once the window system has accepted the app, before the web
// engine starts.
std::expected<std::unique_ptr<Backend>, std::string> make_backend(const Config& config,
                                                                  const std::function<void()>& connected);

}  // namespace orvane::shell
