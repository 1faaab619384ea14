#include "app.hpp"

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "identity.hpp"
#include "pages.hpp"
#include "startup.hpp"
#include "sys/signal_exit.hpp"
#include "viewer/child.hpp"

namespace orvane {

shell::Config configuration_context() {
    return {
        .product_name = std::string(identity::PRODUCT_NAME),
        .version = std::string(identity::VERSION),
        .pages = served_pages(),
        .content_security_policy = std::string(identity::CONTENT_SECURITY_POLICY),
        .default_window_icon = default_window_icon(),
    };
}

void stop_viewer(shell::App& app) { app.state<ViewerChild>().stop_viewer(); }

void handle_run_event(shell::App& app, shell::RunEvent event) {
    switch (event) {
        case shell::RunEvent::ExitRequested:
        case shell::RunEvent::Exit:
            // A start still under way ends first (quitting while the viewer
            // starts): what it launched is then stopped and reaped, or stored
            // and stopped below.
            app.state<StartupTask>().stop();
            stop_viewer(app);  // the exit is never vetoed
            break;
        default:
            break;
    }
}

void add_hooks(shell::Builder& builder) {
    builder.setup(run_startup);
    // The main window's reload starts a stopped viewer again; a failed load
    // there may tell that a reused one stopped.
    builder.reload([](shell::App& app, std::string_view label) { return app.state<StartupTask>().reload(app, label); });
    builder.load_failed([](shell::App& app, std::string_view label, std::string_view url) {
        app.state<StartupTask>().load_failed(app, label, url);
    });
    builder.main_load([](shell::App& app, std::string_view label, std::string_view url, shell::LoadStage stage) {
        app.state<StartupTask>().main_load(app, label, url, stage);
    });
}

int run() {
    // A mask inherited blocked survives exec: the ending signals must reach
    // the loop's handling, and SIGCHLD the waits on the viewer's end. Done
    // first, before any thread is made, so that every thread has it.
    constexpr std::array<int, sys::ENDING_SIGNALS.size() + 1> unblocked{SIGTERM, SIGINT, SIGHUP, SIGCHLD};
    static_assert(sys::ENDING_SIGNALS == std::array<int, 3>{SIGTERM, SIGINT, SIGHUP});
    (void)sys::unblock_signals(unblocked);
    // A write to a closed socket or pipe fails with EPIPE instead of ending us.
    std::signal(SIGPIPE, SIG_IGN);
    // Children stay ours to reap: started with SIGCHLD ignored (a parent
    // may hand that down through exec), the system would reap the viewer
    // itself, and its end would go unseen.
    std::signal(SIGCHLD, SIG_DFL);

    const auto viewer = std::make_shared<ViewerChild>();
    const auto startup = std::make_shared<StartupTask>();
    shell::Builder builder;
    builder.manage(viewer);
    builder.manage(startup);
    // The viewer starts as soon as there is a display to show it on, while
    // the toolkit and the web engine start; the setup hook then hands the app
    // to the start.
    builder.connected([&] { startup->begin(*viewer); });
    add_hooks(builder);

    auto app = std::move(builder).build(configuration_context());
    if (!app) {
        // Should the build fail after the start began, nothing it launched
        // stays behind.
        startup->stop();
        viewer->stop_viewer();
        const std::string line = "failed to build Orvane desktop app: " + app.error() + "\n";
        std::fputs(line.c_str(), stderr);
        return BUILD_FAILURE_STATUS;
    }
    return app->run(handle_run_event);
}

}  // namespace orvane
