#include "startup.hpp"

#include <chrono>
#include <cstdio>

#include "identity.hpp"
#include "viewer/child.hpp"
#include "viewer/launch.hpp"
#include "viewer/port.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/start_lock.hpp"
#include "viewer/stop_flag.hpp"
#include "viewer/wait.hpp"

namespace orvane {

std::expected<std::uint16_t, std::string> find_or_launch_viewer(const StartInputs& inputs, ViewerChild& slot,
                                                                const std::function<void()>& launched,
                                                                const StopFlag& stop, std::chrono::nanoseconds lock_wait) {
    // Held until this start has an answering viewer or has failed.
    const auto lock = take_start_lock(inputs, stop, lock_wait);
    if (stop.requested()) return std::unexpected(std::string(STARTUP_STOPPED));
    const auto choice = choose_viewer_port(inputs.preferred_port, stop);
    if (!choice) return std::unexpected(choice.error());
    if (choice->reused) return choice->port;

    auto child = launch_viewer(inputs, choice->port);
    if (!child) return std::unexpected(child.error());
    const auto launched_at = std::chrono::steady_clock::now();
    launched();
    auto ready = wait_for_viewer(*std::move(child), choice->port, launched_at, STARTUP_TIMEOUT, stop);
    if (!ready) return std::unexpected(ready.error());
    slot.store_child(*std::move(ready));
    return choice->port;
}

void StartupTask::begin(ViewerChild& slot) {
    if (worker_.joinable()) return;
    // Once a stop has been requested the app is ending, and nothing more is
    // shown.
    worker_ = std::thread([this, &slot] {
        run(slot);
        std::unique_lock lock(mutex_);
        settled_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    });
}

void StartupTask::run(ViewerChild& slot) {
    // The one place the start reads the environment and asks the system who
    // and where it is; everything below takes what it needs from here.
    const StartInputs inputs = read_start_inputs();
    // The web engine starts while the viewer does; no window shows before
    // the viewer answers.
    const auto warm_up = [this] { deliver([](shell::App& app) { app.warm_up(); }); };
    auto started = find_or_launch_viewer(inputs, slot, warm_up, stop_);
    if (stop_.requested()) return;
    if (!started) {
        deliver([message = std::move(started.error())](shell::App& app) { show_startup_failure(app, message); });
        return;
    }
    deliver([port = *started](shell::App& app) {
        if (auto opened = open_main_window(app, port); !opened) show_startup_failure(app, opened.error());
    });
}

void StartupTask::attach(shell::App& app) {
    begin(app.state<ViewerChild>());
    const std::lock_guard lock(mutex_);
    app_ = &app;
    for (auto& task : undelivered_) app.post(std::move(task));
    undelivered_.clear();
}

void StartupTask::deliver(std::function<void(shell::App&)> task) {
    const std::lock_guard lock(mutex_);
    if (app_ != nullptr) {
        app_->post(std::move(task));
    } else {
        undelivered_.push_back(std::move(task));
    }
}

void StartupTask::stop() {
    if (!worker_.joinable()) return;
    stop_.request();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return settled_; });
}

StartupTask::~StartupTask() {
    if (!worker_.joinable()) return;
    stop();
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void run_startup(shell::App& app) { app.state<StartupTask>().attach(app); }

shell::WindowOptions main_window_options(std::string url) {
    return {
        .label = "main",
        .url = shell::ExternalUrl{std::move(url)},
        .title = std::string(identity::PRODUCT_NAME),
        .inner_size = {1280, 820},
        .min_inner_size = shell::LogicalSize{760, 560},
        .resizable = true,
        .title_bar_style = shell::TitleBarStyle::Overlay,
        .hidden_title = true,
        .visible = true,
        .centered = true,
    };
}

shell::WindowOptions error_window_options() {
    return {
        .label = "error",
        .url = shell::AppPath{"error.html"},
        .title = std::string(identity::PRODUCT_NAME),
        .inner_size = {560, 380},
        .min_inner_size = std::nullopt,
        .resizable = false,
        .title_bar_style = shell::TitleBarStyle::Visible,
        .hidden_title = false,
        .visible = true,
        .centered = true,
    };
}

std::expected<void, std::string> open_main_window(shell::App& app, std::uint16_t port) {
    auto url = shell::parse_url("http://127.0.0.1:" + std::to_string(port));
    if (!url) return std::unexpected("Could not parse the local viewer URL: " + url.error());
    if (auto opened = app.create_window(main_window_options(*std::move(url))); !opened) {
        return std::unexpected("Could not open the Orvane window: " + opened.error());
    }
    return {};
}

void show_startup_failure(shell::App& app, std::string_view message) {
    const std::string line = "Orvane: " + std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
    (void)app.create_window(error_window_options());  // a failure here stays silent
}

}  // namespace orvane
