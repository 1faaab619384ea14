#include "startup.hpp"

#include <chrono>
#include <cstdio>

#include "identity.hpp"
#include "viewer/child.hpp"
#include "viewer/launch.hpp"
#include "viewer/port.hpp"
#include "viewer/wait.hpp"


namespace orvane {
namespace {

// Everything up to the main window; the error is the failure message.
std::expected<void, std::string> start_viewer_window(shell::App& app) {
    const auto choice = choose_viewer_port();
    if (!choice) return std::unexpected(choice.error());
    if (!choice->reused) {
        auto launched = launch_viewer(choice->port);
        if (!launched) return std::unexpected(launched.error());
        const auto launched_at = std::chrono::steady_clock::now();
        // The web engine starts while the viewer does; no window shows
        // before the viewer answers.
        app.warm_up();
        auto ready = wait_for_viewer(*std::move(launched), choice->port, launched_at);
        if (!ready) return std::unexpected(ready.error());
        app.state<ViewerChild>().store_child(*std::move(ready));
    }
    return open_main_window(app, choice->port);
}

}  // namespace

void run_startup(shell::App& app) {
    if (auto started = start_viewer_window(app); !started) show_startup_failure(app, started.error());
}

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
