#include "startup.hpp"

#include <chrono>
#include <cstdio>

#include "identity.hpp"
#include "shell/navigation_policy.hpp"
#include "sys/pipe.hpp"
#include "viewer/child.hpp"
#include "viewer/launch.hpp"
#include "viewer/listener_watch.hpp"
#include "viewer/port.hpp"
#include "viewer/probe.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/start_lock.hpp"
#include "viewer/stop_flag.hpp"
#include "viewer/wait.hpp"

namespace orvane {

std::expected<std::uint16_t, std::string> find_or_launch_viewer(const StartInputs& inputs, ViewerChild& slot,
                                                                const std::function<void()>& launched,
                                                                const StopFlag& stop,
                                                                std::chrono::nanoseconds lock_wait) {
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
    start(slot, inputs, true);
    for (;;) {
        switch (next_request(slot)) {
            case Request::None:
                return;
            case Request::Start:
                start(slot, inputs, false);
                break;
            case Request::Check:
                check(slot);
                break;
        }
    }
}

void StartupTask::start(ViewerChild& slot, const StartInputs& inputs, bool first) {
    // A launched viewer that stopped answering but still runs goes first.
    if (!first) slot.stop_viewer();
    // What watched the last start's viewer watches no more.
    reused_watch_.reset();
    next_check_.reset();
    probing_ = false;
    {
        const std::lock_guard lock(mutex_);
        load_limit_.reset();
    }
    // The web engine starts while the first viewer does; no window shows
    // before the viewer answers.
    const auto warm_up = [this, first] {
        if (first) deliver([](shell::App& app) { app.warm_up(); });
    };
    auto started = find_or_launch_viewer(inputs, slot, warm_up, stop_);
    if (stop_.requested()) return;
    if (!started) {
        deliver([this, message = std::move(started.error()), first](shell::App& app) {
            show_failure(app, message, first);
        });
        return;
    }
    port_ = *started;
    deliver([this, port = *started, first](shell::App& app) { show_viewer(app, port, first); });
    // Reused: nothing was stored.
    if (!slot.child_id()) watch_reused(port_);
}

void StartupTask::watch_reused(std::uint16_t port) {
    reused_watch_ = watch_listener(port);
    probing_ = !reused_watch_;
    if (probing_) next_check_ = std::chrono::steady_clock::now() + VIEWER_CHECK_INTERVAL;
}

StartupTask::Request StartupTask::next_request(ViewerChild& slot) {
    using Clock = std::chrono::steady_clock;
    // Watched from the moment it is stored until it ends or is stopped: a
    // launched viewer's end wakes the wait, as a request does; so does the
    // end of a reused viewer's process, when it could be watched.
    std::optional<sys::ExitWatch> launched = slot.watch_child();
    const std::optional<pid_t> watched = launched ? slot.child_id() : std::nullopt;
    if (!watched) launched.reset();
    for (;;) {
        const bool reused = !launched && reused_watch_;
        sys::ExitWatch* watch = launched ? &*launched : reused ? &*reused_watch_ : nullptr;
        // The next check to make unasked: a load past its limit, the next
        // probe of a reused viewer that is not watched.
        std::optional<Clock::time_point> due = next_check_;
        {
            std::unique_lock lock(mutex_);
            settled_ = true;
            changed_.notify_all();
            if (stop_.requested()) return Request::None;
            if (request_ != Request::None) {
                settled_ = false;
                return std::exchange(request_, Request::None);
            }
            const auto now = Clock::now();
            if (load_limit_ && now >= *load_limit_) {
                load_limit_.reset();
                settled_ = false;
                return Request::Check;
            }
            if (next_check_ && now >= *next_check_) {
                next_check_.reset();
                settled_ = false;
                return Request::Check;
            }
            if (load_limit_ && (!due || *load_limit_ < *due)) due = load_limit_;
            if (!watch) {
                // A request, a stop and a new load limit notify under this lock.
                if (due) {
                    changed_.wait_until(lock, *due);
                } else {
                    changed_.wait(lock);
                }
                continue;
            }
        }
        // Without the wake pipe (it could not be made) a request waits for
        // the next look, a second later; the stop never needs it: the viewer
        // is stopped right after, which ends this wait.
        auto limit = Clock::now() + (wake_.read_end ? Clock::duration(std::chrono::hours(24))
                                                    : Clock::duration(std::chrono::seconds(1)));
        if (due && *due < limit) limit = *due;
        const auto ended = watch->wait_until(limit, wake_.read_end.get());
        if (wake_.read_end) sys::drain_pipe(wake_.read_end.get());
        if (ended && !*ended) continue;
        // Ended, or the watch failed: either way it watches no more.
        if (!reused) {
            launched.reset();
            if (!ended) continue;
            // Gone from the slot when the app's stop took it first.
            if (auto child = slot.take_ended_child(*watched)) tell_ended(*child);
            continue;
        }
        reused_watch_.reset();
        if (ended) {
            tell_reused_ended();
        } else {
            probing_ = true;
            next_check_ = Clock::now() + VIEWER_CHECK_INTERVAL;
        }
    }
}

void StartupTask::tell_reused_ended() {
    deliver([this, port = port_](shell::App& app) {
        show_stopped(app, "Orvane CLI viewer stopped answering",
                     "the viewer on 127.0.0.1:" + std::to_string(port) + " ended");
    });
}

void StartupTask::tell_ended(const ChildProcess& child) {
    // A process the system reaped itself has no status to show.
    const std::string status = child.exit_status() ? termination_status_text(*child.exit_status()) : "status unknown";
    deliver(
        [this, status](shell::App& app) { show_stopped(app, "Orvane CLI viewer stopped (" + status + ")", status); });
}

void StartupTask::check(ViewerChild& slot) {
    const std::uint16_t port = port_;
    if (probe_viewer(port, stop_)) {
        if (probing_) next_check_ = std::chrono::steady_clock::now() + VIEWER_CHECK_INTERVAL;
        deliver([this](shell::App&) { checking_ = false; });
        return;
    }
    if (stop_.requested()) return;
    // Told once: nothing watches this viewer from here on.
    reused_watch_.reset();
    next_check_.reset();
    probing_ = false;
    // A launched viewer that was not watched: reaped now, with its status.
    if (const auto pid = slot.child_id()) {
        if (auto child = slot.take_ended_child(*pid)) {
            tell_ended(*child);
            return;
        }
    }
    deliver([this, port](shell::App& app) {
        show_stopped(app, "Orvane CLI viewer stopped answering", "no answer on 127.0.0.1:" + std::to_string(port));
    });
}

void StartupTask::ask(Request request) {
    {
        const std::lock_guard lock(mutex_);
        request_ = request;
    }
    changed_.notify_all();
    if (wake_.write_end) (void)sys::write_byte(wake_.write_end.get());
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
    {
        std::unique_lock lock(mutex_);
        changed_.notify_all();
        if (wake_.write_end) (void)sys::write_byte(wake_.write_end.get());
        changed_.wait(lock, [this] { return settled_; });
    }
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

bool StartupTask::reload(shell::App& app, std::string_view label) {
    if (label != "main") return false;
    switch (shown_) {
        case Shown::Viewer:
            return false;
        case Shown::Starting:
            return true;
        case Shown::Stopped:
        case Shown::Failed:
            break;
    }
    shown_ = Shown::Starting;
    checking_ = false;
    (void)app.load_window("main", shell::AppPath{"index.html"});
    ask(Request::Start);
    return true;
}

void StartupTask::load_failed(shell::App&, std::string_view label, std::string_view url) {
    if (label != "main" || shown_ != Shown::Viewer || checking_) return;
    if (!shell::in_home_origin(url, viewer_address(shown_port_) + "/")) return;
    checking_ = true;
    ask(Request::Check);
}

void StartupTask::main_load(shell::App&, std::string_view label, std::string_view url, shell::LoadStage stage) {
    if (label != "main") return;
    std::optional<std::chrono::steady_clock::time_point> limit;
    if (stage == shell::LoadStage::Started && shown_ == Shown::Viewer &&
        shell::in_home_origin(url, viewer_address(shown_port_) + "/")) {
        limit = std::chrono::steady_clock::now() + VIEWER_LOAD_ANSWER_LIMIT;
    }
    {
        const std::lock_guard lock(mutex_);
        if (!limit && !load_limit_) return;
        load_limit_ = limit;
    }
    // A limit lifted wakes the worker too, now while the page loads, rather
    // than at the old limit once the window has gone idle.
    changed_.notify_all();
    if (wake_.write_end) (void)sys::write_byte(wake_.write_end.get());
}

void StartupTask::show_viewer(shell::App& app, std::uint16_t port, bool first) {
    if (first) {
        if (auto opened = open_main_window(app, port); !opened) {
            show_startup_failure(app, opened.error());
            return;
        }
    } else {
        auto url = viewer_url(port);
        if (!url) {
            show_failure(app, url.error(), false);
            return;
        }
        if (!app.load_window("main", shell::ExternalUrl{*url})) (void)open_main_window(app, port);
    }
    shown_ = Shown::Viewer;
    shown_port_ = port;
    checking_ = false;
}

void StartupTask::show_failure(shell::App& app, const std::string& message, bool first) {
    if (first) {
        show_startup_failure(app, message);
        return;
    }
    print_failure_line(message);
    shown_ = Shown::Failed;
    if (!app.load_window("main", error_window_options().url)) (void)app.create_window(error_window_options());
}

void StartupTask::show_stopped(shell::App& app, const std::string& message, const std::string& detail) {
    // Told once, while the window shows the viewer.
    if (shown_ != Shown::Viewer) return;
    shown_ = Shown::Stopped;
    checking_ = false;
    print_failure_line(message);
    (void)app.load_window("main", shell::AppPath{std::string(VIEWER_STOPPED_PAGE), detail});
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

std::string viewer_address(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

std::expected<std::string, std::string> viewer_url(std::uint16_t port) {
    auto url = shell::parse_url(viewer_address(port));
    if (!url) return std::unexpected("Could not parse the local viewer URL: " + url.error());
    return url;
}

std::expected<void, std::string> open_main_window(shell::App& app, std::uint16_t port) {
    auto url = viewer_url(port);
    if (!url) return std::unexpected(url.error());
    if (auto opened = app.create_window(main_window_options(*std::move(url))); !opened) {
        return std::unexpected("Could not open the Orvane window: " + opened.error());
    }
    return {};
}

void print_failure_line(std::string_view message) {
    const std::string line = "Orvane: " + std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
}

void show_startup_failure(shell::App& app, std::string_view message) {
    print_failure_line(message);
    (void)app.create_window(error_window_options());  // a failure here stays silent
}

}  // namespace orvane
