// The web-view application shell: the one interface the app talks to.
//
// The app builds an application from a Builder (managed state, a setup hook,
// a configuration), runs it with a run-event handler, and opens windows from
// the setup hook. Everything here is plain C++; the platform backend (GTK +
// WebKitGTK on Linux, under gtk/) is the only code that sees toolkit headers.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>

namespace orvane::shell {

// One file of the embedded page set, served from the app's private origin.
struct EmbeddedFile {
    std::string_view path;  // key in the origin, with a leading '/': "/error.html"
    std::string_view mime;  // "text/html", "image/png", ...
    std::span<const std::uint8_t> bytes;
};

// Raw RGBA pixels, rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> pixels;  // width * height * 4 bytes
};

// The build-time configuration handed to Builder::build.
struct Config {
    std::string product_name;  // application name, window-manager class
    std::string version;
    // Served under APP_ORIGIN. The backends show PAGE_STOPPED_PAGE
    // (navigation_policy.hpp) by themselves when the set has it.
    std::span<const EmbeddedFile> pages;
    // Sent with every HTML page of the origin, after the nonce step: each
    // occurrence of STYLE_NONCE_PLACEHOLDER in the page becomes a fresh random
    // number and adds a matching 'nonce-<n>' source to style-src.
    std::string content_security_policy;
    std::optional<RgbaImage> default_window_icon;
};

// Replaced in served HTML pages by a fresh nonce per occurrence.
inline constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "__ORVANE_STYLE_NONCE__";

// Replaced in served HTML pages, as HTML text: by the detail the app gave
// the window with the page (AppPath::detail; nothing for any other view),
// never by anything of the page's address, and by the name of the backend's
// reload key ("Ctrl+R", "⌘R").
inline constexpr std::string_view DETAIL_PLACEHOLDER = "__ORVANE_DETAIL__";
inline constexpr std::string_view RELOAD_KEY_PLACEHOLDER = "__ORVANE_RELOAD_KEY__";

// The embedded-page origin. A relative window path resolves against it.
inline constexpr std::string_view APP_ORIGIN = "orvane://localhost/";

struct ExternalUrl {
    std::string url;  // already parsed and normalised by the caller
};
struct AppPath {
    std::string path;  // relative to APP_ORIGIN: "error.html"
    // What the page shows for DETAIL_PLACEHOLDER: the window's own state,
    // from this load of it to the window's next load.
    std::string detail{};
};
using WindowUrl = std::variant<ExternalUrl, AppPath>;

// What a window loads: an external URL as it is, an app path under APP_ORIGIN.
std::string window_address(const WindowUrl& url);

struct LogicalSize {
    int width = 0;
    int height = 0;
};

enum class TitleBarStyle {
    Visible,  // the platform's standard title bar
    Overlay,  // transparent, laid over the content, which fills the window
};

struct WindowOptions {
    std::string label;
    WindowUrl url;
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool resizable = true;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    bool hidden_title = false;
    bool visible = true;
    bool centered = false;
};

enum class RunEvent {
    Ready,          // the setup hook has returned
    ExitRequested,  // the last window has been destroyed; never before Ready
    Exit,           // the event loop is ending, whatever the cause
};

// How far a main-frame load of a window has come.
enum class LoadStage {
    Started,  // the page is asked for
    Settled,  // it has committed (its first bytes are in), or failed or stopped before that
};
class App;
using MainLoadHook = std::function<void(App&, std::string_view label, std::string_view url, LoadStage stage)>;

class Backend;

// Handle to a built application: managed state and window creation.
class App {
public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    // The managed object of type T. Registered before the build; asking for a
    // type that was never registered is a programming error and aborts.
    template <class T>
    T& state() {
        auto found = states_.find(std::type_index(typeid(T)));
        if (found == states_.end()) missing_state(typeid(T).name());
        return *static_cast<T*>(found->second.get());
    }

    std::expected<void, std::string> create_window(const WindowOptions& options);

    // Loads `url` into the open window labelled `label`, in place of its
    // page, as the window's own load (the navigation policy lets it through).
    // An external URL becomes the window's home (navigation_policy.hpp); an
    // app path leaves the home as it was. Fails when no window has the label.
    std::expected<void, std::string> load_window(std::string_view label, const WindowUrl& url);

    // Reloads the window's page: the engine's reload, or the window's home
    // when it shows PAGE_STOPPED_PAGE or nothing (decide_reload). What the
    // reload key does when the reload hook leaves it to the shell. Fails
    // when no window has the label.
    std::expected<void, std::string> reload_window(std::string_view label);

    // Runs `task` on the main thread, inside the event loop, after the tasks
    // posted before it. Safe to call from any thread while the App exists; a
    // task still queued when the event loop ends is dropped without running.
    void post(std::function<void(App&)> task);

    // Starts the web engine's processes now, while the caller still waits for
    // something before it opens its first window; shows nothing. The next
    // window created takes over the web view made here, with its engine
    // already running.
    void warm_up();

    // Hands the calling (main) thread to the event loop. The handler is called
    // on this thread for every run event, one at a time. Returns the process
    // exit status once the loop has ended and Exit has been delivered.
    int run(std::function<void(App&, RunEvent)> handler);

private:
    friend class Builder;
    using StateMap = std::unordered_map<std::type_index, std::shared_ptr<void>>;
    App(StateMap states, std::function<void(App&)> setup, std::unique_ptr<Backend> backend,
        std::function<bool(App&, std::string_view)> reload,
        std::function<void(App&, std::string_view, std::string_view)> load_failed, MainLoadHook main_load);
    // Tells the backend what to call back, with this App's address.
    void connect_backend();
    [[noreturn]] static void missing_state(const char* type_name);

    StateMap states_;
    std::function<void(App&)> setup_;
    std::unique_ptr<Backend> backend_;
    std::function<bool(App&, std::string_view)> reload_;
    std::function<void(App&, std::string_view, std::string_view)> load_failed_;
    MainLoadHook main_load_;
};

// Parses an absolute URL with the platform's URL parser. Returns its normal
// form ("http://h:1" gains the root path: "http://h:1/") or the parser's
// description of what is wrong.
std::expected<std::string, std::string> parse_url(const std::string& text);

class Builder {
public:
    // Registers one managed object of its type. Returns false, and keeps the
    // first one, when an object of that type is registered already.
    template <class T>
    bool manage(std::shared_ptr<T> object) {
        return states_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
    }

    // Called once, on the main thread, when the event loop is ready.
    Builder& setup(std::function<void(App&)> hook) {
        setup_ = std::move(hook);
        return *this;
    }

    // Called on the main thread when the user asks to reload a window: its
    // reload key (Ctrl+R or F5, ⌘R), View > Reload, or the reload button of a
    // shell page. True when the hook has dealt with it; otherwise, and with
    // no hook, the window reloads as App::reload_window does.
    Builder& reload(std::function<bool(App&, std::string_view label)> hook) {
        reload_ = std::move(hook);
        return *this;
    }

    // Called on the main thread when a load in a window has failed, with the
    // URL that failed: the main frame's page (a navigation, a reload), or a
    // resource of the page where the engine tells of it. A load that was
    // cancelled (stopped, replaced by another, refused by the policy, turned
    // into a download) is not a failure.
    Builder& load_failed(std::function<void(App&, std::string_view label, std::string_view url)> hook) {
        load_failed_ = std::move(hook);
        return *this;
    }

    // Called on the main thread as a main-frame load of a window starts (with
    // the address asked for) and again once it has settled (with the
    // address it settled on). Each start is followed by its settling unless
    // another load starts first.
    Builder& main_load(MainLoadHook hook) {
        main_load_ = std::move(hook);
        return *this;
    }

    // Called once during the build, on the building thread, as soon as the
    // window system has accepted the app and before the web engine starts:
    // work that shows nothing but should begin early goes here. A build that
    // finds no display ends before it, and never calls it.
    Builder& connected(std::function<void()> hook) {
        connected_ = std::move(hook);
        return *this;
    }

    // Initialises the toolkit (a display is needed) and registers the
    // embedded-page origin. The error is a description: "cannot open display".
    std::expected<App, std::string> build(Config config) &&;

private:
    App::StateMap states_;
    std::function<void(App&)> setup_;
    std::function<void()> connected_;
    std::function<bool(App&, std::string_view)> reload_;
    std::function<void(App&, std::string_view, std::string_view)> load_failed_;
    MainLoadHook main_load_;
};

}  // namespace orvane::shell
