#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "shell/backend.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {

App::App(StateMap states, std::function<void(App&)> setup, std::unique_ptr<Backend> backend)
    : states_(std::move(states)), setup_(std::move(setup)), backend_(std::move(backend)) {}

App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

std::string window_address(const WindowUrl& url) {
    if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
    std::string_view path = std::get<AppPath>(url).path;
    if (path.starts_with('/')) path.remove_prefix(1);
    return std::string(APP_ORIGIN).append(path);
}

void App::missing_state(const char* type_name) {
    std::fprintf(stderr, "no managed state of type %s\n", type_name);
    std::abort();
}

std::expected<void, std::string> App::create_window(const WindowOptions& options) {
    return backend_->create_window(options);
}

void App::post(std::function<void(App&)> task) {
    backend_->post([this, task = std::move(task)] { task(*this); });
}

void App::warm_up() { backend_->warm_up(); }

int App::run(std::function<void(App&, RunEvent)> handler) {
    auto on_ready = [&] {
        if (setup_) setup_(*this);
        handler(*this, RunEvent::Ready);
    };
    return backend_->run(on_ready, [&](RunEvent event) { handler(*this, event); });
}

std::expected<App, std::string> Builder::build(Config config) && {
    auto backend = make_backend(config, connected_ ? connected_ : [] {});
    if (!backend) return std::unexpected(std::move(backend.error()));
    return App(std::move(states_), std::move(setup_), std::move(*backend));
}

}  // namespace orvane::shell
