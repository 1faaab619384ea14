/*
 * Ties the platform backend to the application's hooks and managed states. Builder::build makes
 * the backend and moves everything into an App; the App then forwards window calls to the backend,
 * and the backend's events come back through callbacks that hold the App's address. Each
 * construction or move therefore connects them again.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "shell/backend.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {

App::App(StateMap states, std::function<void(App&)> setup, std::unique_ptr<Backend> backend,
         std::function<bool(App&, std::string_view)> reload,
         std::function<void(App&, std::string_view, std::string_view)> load_failed, MainLoadHook main_load)
    : states_(std::move(states)),
      setup_(std::move(setup)),
      backend_(std::move(backend)),
      reload_(std::move(reload)),
      load_failed_(std::move(load_failed)),
      main_load_(std::move(main_load)) {
    connect_backend();
}

// The backend's callbacks carry the App's address: a move hands them the new one.
App::App(App&& other) noexcept
    : states_(std::move(other.states_)),
      setup_(std::move(other.setup_)),
      backend_(std::move(other.backend_)),
      reload_(std::move(other.reload_)),
      load_failed_(std::move(other.load_failed_)),
      main_load_(std::move(other.main_load_)) {
    connect_backend();
}

// The App's previous backend is destroyed on the way. The one taken over still points at the other
// App until connect_backend runs, so that call comes last.
App& App::operator=(App&& other) noexcept {
    states_ = std::move(other.states_);
    setup_ = std::move(other.setup_);
    backend_ = std::move(other.backend_);
    reload_ = std::move(other.reload_);
    load_failed_ = std::move(other.load_failed_);
    main_load_ = std::move(other.main_load_);
    connect_backend();
    return *this;
}

App::~App() = default;

void App::connect_backend() {
    // Null when the App was moved from one that had already given its backend away.
    if (!backend_) return;
    backend_->set_window_events({
        .reload_requested =
            [this](std::string_view label) {
                // The hook returns true when it has dealt with the reload itself; without a hook,
                // or on false, the backend reloads the window.
                if (!reload_ || !reload_(*this, label)) (void)backend_->reload_window(label);
            },
        .load_failed =
            [this](std::string_view label, std::string_view url) {
                if (load_failed_) load_failed_(*this, label, url);
            },
        .main_load =
            [this](std::string_view label, std::string_view url, LoadStage stage) {
                if (main_load_) main_load_(*this, label, url, stage);
            },
    });
}

std::string window_address(const WindowUrl& url) {
    if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
    // One leading slash is dropped, so "/a.html" and "a.html" give the same address; an external
    // URL is returned unchanged.
    std::string_view path = std::get<AppPath>(url).path;
    if (path.starts_with('/')) path.remove_prefix(1);
    return std::string(APP_ORIGIN).append(path);
}

void App::missing_state(const char* type_name) {
    std::fprintf(stderr, "no managed state of type %s\n", type_name);
    std::abort();
}

// This and the other forwarding calls use backend_ unchecked: they need an App that has not been
// moved from.
std::expected<void, std::string> App::create_window(const WindowOptions& options) {
    return backend_->create_window(options);
}

std::expected<void, std::string> App::load_window(std::string_view label, const WindowUrl& url) {
    return backend_->load_window(label, url);
}

std::expected<void, std::string> App::reload_window(std::string_view label) { return backend_->reload_window(label); }

void App::post(std::function<void(App&)> task) {
    // The queued task keeps this App's address, and a later move does not update it as it does the
    // window callbacks. The App must stay where it is until the task has run.
    backend_->post([this, task = std::move(task)] { task(*this); });
}

void App::warm_up() { backend_->warm_up(); }

int App::run(std::function<void(App&, RunEvent)> handler) {
    // Setup comes before Ready, so the handler's first event finds it done. The captures by
    // reference hold because run() does not return before the loop has ended.
    auto on_ready = [&] {
        if (setup_) setup_(*this);
        handler(*this, RunEvent::Ready);
    };
    return backend_->run(on_ready, [&](RunEvent event) { handler(*this, event); });
}

std::expected<App, std::string> Builder::build(Config config) && {
    // Calling an empty std::function throws, so a builder without a connected hook passes one that
    // does nothing.
    auto backend = make_backend(config, connected_ ? connected_ : [] {});
    if (!backend) return std::unexpected(std::move(backend.error()));
    // States and hooks leave the builder only once the backend exists; a failed build returns
    // above with them untouched.
    return App(std::move(states_), std::move(setup_), std::move(*backend), std::move(reload_), std::move(load_failed_),
               std::move(main_load_));
}

}  // namespace orvane::shell
