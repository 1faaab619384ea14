// The GTK + WebKitGTK backend: the toolkit glue around the shell's shared
// task queue and window list (toolkit start-up, windows, the event loop and
// its run events). Everything here runs on the main thread but post(), which
// any thread may call.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/backend.hpp"
#include "shell/gtk/closing.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/navigation.hpp"
#include "shell/gtk/origin.hpp"
#include "shell/gtk/running_downloads.hpp"
#include "shell/gtk/window.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/task_queue.hpp"
#include "shell/window_list.hpp"
#include "sys/pipe.hpp"
#include "sys/signal_exit.hpp"

namespace orvane::shell {
namespace gtk {
namespace {

// Why no display opened: the display named (the X one first, as a user
// sets it), or that neither kind was named.
std::string display_failure() {
    const char* named = gdk_get_display_arg_name();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (named == nullptr || *named == '\0') named = std::getenv(variable);
    }
    if (named == nullptr || *named == '\0') return "cannot open display: DISPLAY and WAYLAND_DISPLAY are not set";
    return std::string("cannot open display: ") + named;
}

std::expected<void, std::string> init_toolkit(const std::string& product_name) {
    // The program name becomes the window-manager class; it must be set
    // before the display is opened.
    if (!product_name.empty()) g_set_prgname(product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(display_failure());
    // GLib warns when the application name is set twice in a process.
    static std::once_flag named;
    std::call_once(named, [&] {
        if (!product_name.empty()) g_set_application_name(product_name.c_str());
    });
    return {};
}

std::expected<void, std::string> set_default_icon(const RgbaImage& icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.pixels.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        return std::unexpected("the default window icon is not width x height RGBA pixels");
    }
    BytesPtr pixels(g_bytes_new(icon.pixels.data(), icon.pixels.size()));
    ObjectPtr<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
    gtk_window_set_default_icon(pixbuf.get());
    return {};
}

// The first ending signal since the backend was made, and the pipe its handler
// wakes the loop through (-1: none). A handler may only touch these.
std::atomic<int> first_ending_signal{0};
std::atomic<int> ending_signal_wake{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void on_ending_signal_raised(int signal) {
    const int saved = errno;
    int none = 0;
    first_ending_signal.compare_exchange_strong(none, signal);
    if (const int wake = ending_signal_wake.load(); wake >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        (void)!::write(wake, &byte, 1);
    }
    errno = saved;
}

bool is_fullscreen(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

class GtkBackend final : public Backend, private NavigationHost, private CloseHost {
public:
    GtkBackend()
        : accelerators_(gtk_accel_group_new()),
          // Called under the queue's lock, so close() sees the source it made.
          tasks_([this] { tasks_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &on_tasks_due, this, nullptr); }) {
        // The keys of the standard application menu. Accelerators are tried
        // before the focused web view sees a key, and every other key (the
        // editing keys included) still reaches the web view.
        accelerate(GDK_KEY_w, GDK_CONTROL_MASK, &on_close_key, nullptr);
        accelerate(GDK_KEY_q, GDK_CONTROL_MASK, &on_quit_key, this);
        accelerate(GDK_KEY_F11, GdkModifierType{}, &on_fullscreen_key, nullptr);
        // View > Reload.
        accelerate(GDK_KEY_r, GDK_CONTROL_MASK, &on_reload_key, this);
        accelerate(GDK_KEY_F5, GdkModifierType{}, &on_reload_key, this);
        watch_ending_signals();
    }

    ~GtkBackend() override {
        serve_page_details(nullptr);
        unwatch_ending_signals();
        close_task_queue();
        windows_.loop_ended();
        for (void* window : windows_.windows()) {
            leave_navigation_policy(web_view_of(GTK_WIDGET(window)));
            leave_close_questions(web_view_of(GTK_WIDGET(window)));
            gtk_widget_destroy(GTK_WIDGET(window));
        }
        if (void* spare = windows_.take_spare()) {
            leave_navigation_policy(WEBKIT_WEB_VIEW(spare));
            leave_close_questions(WEBKIT_WEB_VIEW(spare));
            g_object_unref(spare);
        }
    }

    std::expected<void, std::string> create_window(const WindowOptions& options) override {
        if (auto free = windows_.check_label(options.label); !free) return free;
        // A warmed-up view is taken over by the first window; the window's
        // container keeps its own reference.
        void* spare = windows_.take_spare();
        const ObjectPtr<GtkWidget> view(spare != nullptr ? GTK_WIDGET(spare) : g_object_ref_sink(make_web_view()));
        GtkWidget* window = build_window(options, view.get());
        gtk_window_add_accel_group(GTK_WINDOW(window), accelerators_.get());
        connect_signal(window, "destroy", &on_window_destroyed, this);
        connect_signal(window, "delete-event", &on_close_asked, this);
        windows_.add(options.label, window);
        windows_.set_home(window, window_address(options.url));
        windows_.set_page_detail(window, page_detail(options.url));
        return {};
    }

    std::expected<void, std::string> load_window(std::string_view label, const WindowUrl& url) override {
        void* window = windows_.find(label);
        if (window == nullptr) return std::unexpected(no_such_window(label));
        const std::string address = window_address(url);
        if (std::holds_alternative<ExternalUrl>(url)) windows_.set_home(window, address);
        windows_.set_page_detail(window, page_detail(url));
        load_own(web_view_of(GTK_WIDGET(window)), address);
        return {};
    }

    std::expected<void, std::string> reload_window(std::string_view label) override {
        void* window = windows_.find(label);
        if (window == nullptr) return std::unexpected(no_such_window(label));
        WebKitWebView* view = web_view_of(GTK_WIDGET(window));
        const char* shown = webkit_web_view_get_uri(view);
        const std::string_view home = windows_.home(window);
        if (decide_reload(shown != nullptr ? shown : "", home) == ReloadAction::LoadHome) {
            load_own(view, std::string(home));
        } else {
            webkit_web_view_reload(view);
        }
        return {};
    }

    void post(std::function<void()> task) override { tasks_.post(std::move(task)); }

    void warm_up() override {
        if (windows_.spare() != nullptr) return;
        windows_.keep_spare(g_object_ref_sink(make_web_view()));
        // A first load makes the engine start its web process, and a DNS
        // prefetch its network process; both then initialise on their own
        // while this thread goes on.
        WebKitWebView* view = WEBKIT_WEB_VIEW(windows_.spare());
        load_own(view, "about:blank");
        webkit_web_context_prefetch_dns(webkit_web_view_get_context(view), "localhost");
    }

    int run(const std::function<void()>& on_ready, const std::function<void(RunEvent)>& on_event) override {
        MainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
        loop_ = loop.get();
        on_ready_ = &on_ready;
        on_event_ = &on_event;
        windows_.loop_started();
        guint ready = g_idle_add(&on_loop_ready, this);
        // A signal that came before the loop ends it before it starts.
        if (first_ending_signal.load() == 0) g_main_loop_run(loop_);
        if (on_ready_ != nullptr) g_source_remove(ready);
        quitting_ = false;
        agreed_.clear();
        // However the loop ended: no download is left half-written.
        abandon_running_downloads();
        close_task_queue();
        windows_.loop_ended();
        on_ready_ = nullptr;
        on_event_ = nullptr;
        loop_ = nullptr;
        on_event(RunEvent::Exit);
        // Whenever one came: during the loop, or during the stop that the
        // exit events ran (after the last window closed, or a second one).
        if (const int signal = first_ending_signal.load(); signal != 0) sys::exit_by_signal(signal);
        return 0;
    }

private:
    using KeyAction = gboolean(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer);

    static std::string no_such_window(std::string_view label) {
        return "no window has the label \"" + std::string(label) + "\"";
    }

    // Every view of the backend: the shell's defaults and its navigation
    // policy, with this backend as the policy's host.
    GtkWidget* make_web_view() {
        GtkWidget* view = new_web_view();
        follow_navigation_policy(WEBKIT_WEB_VIEW(view), *this);
        g_signal_connect(view, "load-changed", reinterpret_cast<GCallback>(&on_main_load_changed), this);
        ask_before_closing(WEBKIT_WEB_VIEW(view), *this);
        return view;
    }

    // The main frame's load: asked for, then settled once, at its commit or,
    // for a load that failed before it committed, when it finished.
    static void on_main_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        static constexpr const char* PENDING_KEY = "orvane-main-load-pending";
        auto& self = *static_cast<GtkBackend*>(data);
        if (event == WEBKIT_LOAD_REDIRECTED) return;
        const bool started = event == WEBKIT_LOAD_STARTED;
        if (!started && g_object_get_data(G_OBJECT(view), PENDING_KEY) == nullptr) return;
        g_object_set_data(G_OBJECT(view), PENDING_KEY, started ? GINT_TO_POINTER(1) : nullptr);
        void* window = self.window_of(view);
        if (window == nullptr) return;
        const char* uri = webkit_web_view_get_uri(view);
        self.report_main_load(std::string(self.windows_.label(window)), uri != nullptr ? uri : "",
                              started ? LoadStage::Started : LoadStage::Settled);
    }

    // The window a view is in, when it is one of ours.
    void* window_of(WebKitWebView* view) const {
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
        return windows_.contains(toplevel) ? toplevel : nullptr;
    }

public:
    // The detail the shell page in the view's window shows (AppPath::detail).
    std::string page_detail_of(WebKitWebView* view) const {
        void* window = window_of(view);
        return window != nullptr ? std::string(windows_.page_detail(window)) : std::string();
    }

private:
    static std::string page_detail(const WindowUrl& url) {
        const auto* path = std::get_if<AppPath>(&url);
        return path != nullptr ? path->detail : std::string();
    }

    std::string home_of(WebKitWebView* view) const override {
        void* window = window_of(view);
        return window != nullptr ? std::string(windows_.home(window)) : std::string();
    }

    void reload_asked(WebKitWebView* view) override {
        if (void* window = window_of(view)) request_reload(std::string(windows_.label(window)));
    }

    void load_failed(WebKitWebView* view, const char* uri) override {
        if (void* window = window_of(view)) report_load_failure(std::string(windows_.label(window)), uri);
    }

    static gboolean on_reload_key(GtkAccelGroup*, GObject* window, guint, GdkModifierType, gpointer data) {
        auto& self = *static_cast<GtkBackend*>(data);
        if (self.windows_.contains(window)) self.request_reload(std::string(self.windows_.label(window)));
        return TRUE;
    }

    void accelerate(guint key, GdkModifierType modifiers, KeyAction* action, gpointer data) {
        gtk_accel_group_connect(accelerators_.get(), key, modifiers, GtkAccelFlags{},
                                g_cclosure_new(reinterpret_cast<GCallback>(action), data, nullptr));
    }

    void quit() {
        if (loop_ != nullptr) g_main_loop_quit(loop_);
    }

    static gboolean on_tasks_due(gpointer data) {
        static_cast<GtkBackend*>(data)->tasks_.run();
        return G_SOURCE_REMOVE;
    }

    // From the end of the loop on, posted tasks are dropped: nothing would run
    // them, and they must not run in a later loop of the same process.
    void close_task_queue() {
        if (tasks_.close()) g_source_remove(tasks_source_);
    }

    static gboolean on_loop_ready(gpointer data) {
        auto& self = *static_cast<GtkBackend*>(data);
        const std::function<void()>& on_ready = *self.on_ready_;
        self.on_ready_ = nullptr;
        on_ready();
        if (self.windows_.ready_delivered()) self.request_exit();
        return G_SOURCE_REMOVE;
    }

    static void on_window_destroyed(GtkWidget* window, gpointer data) {
        auto& self = *static_cast<GtkBackend*>(data);
        if (self.windows_.remove(window)) self.request_exit();
    }

    // The last window has gone: the exit is never vetoed.
    void request_exit() {
        (*on_event_)(RunEvent::ExitRequested);
        quit();
    }

    static gboolean on_close_key(GtkAccelGroup*, GObject* window, guint, GdkModifierType, gpointer) {
        gtk_window_close(GTK_WINDOW(window));
        return TRUE;
    }

    static gboolean on_quit_key(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
        static_cast<GtkBackend*>(data)->ask_to_quit();
        return TRUE;
    }

    // Whether closing the window asks its page first: a shell page (the
    // error page, the page that says the page stopped) holds nothing of the
    // user's, and closes at once.
    bool asks_before_closing(GtkWidget* window) const {
        WebKitWebView* view = web_view_of(window);
        const char* shown = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
        return shown != nullptr && !is_shell_page(shown);
    }

    // The user closes a window (the close key, the close button, the window
    // manager's close): its page is asked first (page_let_close goes on).
    static gboolean on_close_asked(GtkWidget* window, GdkEvent*, gpointer data) {
        auto& self = *static_cast<GtkBackend*>(data);
        if (!self.windows_.contains(window) || !self.asks_before_closing(window)) return FALSE;
        request_close(web_view_of(window));
        return TRUE;
    }

    // The page lets its window close. While quitting, the next window's
    // page is asked; otherwise the window closes, after the question about
    // running downloads when it is the last.
    void page_let_close(WebKitWebView* view) override {
        GtkWidget* window = static_cast<GtkWidget*>(window_of(view));
        if (window == nullptr) return;
        if (quitting_) {
            agreed_.push_back(window);
            ask_next_to_quit();
            return;
        }
        if (windows_.windows().size() != 1 || running_downloads().empty()) {
            gtk_widget_destroy(window);
            return;
        }
        // The answer comes once, whatever happens to the question.
        g_object_ref(window);
        ask_quit_with_downloads(GTK_WINDOW(window), [this, window](bool quit) {
            if (quit && windows_.contains(window)) gtk_widget_destroy(window);
            g_object_unref(window);
        });
    }

    // The user stays on the page: the window stays, and so does the app.
    void page_kept(WebKitWebView*) override {
        quitting_ = false;
        agreed_.clear();
    }

    // Quit asks each window's page, one after the other, then about the
    // downloads still running; the exit itself is never vetoed.
    void ask_to_quit() {
        if (quitting_ || loop_ == nullptr) return;
        quitting_ = true;
        agreed_.clear();
        ask_next_to_quit();
    }

    void ask_next_to_quit() {
        for (void* listed : windows_.windows()) {
            auto* window = static_cast<GtkWidget*>(listed);
            if (std::ranges::find(agreed_, window) != agreed_.end() || !asks_before_closing(window)) continue;
            request_close(web_view_of(window));
            return;
        }
        agreed_.clear();
        if (running_downloads().empty()) {
            quitting_ = false;
            quit();
            return;
        }
        const std::vector<void*> windows = windows_.windows();
        GtkWindow* parent = windows.empty() ? nullptr : GTK_WINDOW(windows.front());
        ask_quit_with_downloads(parent, [this](bool quit_anyway) {
            quitting_ = false;
            if (quit_anyway) quit();
        });
    }

    // From now on the ending signals wait for the loop instead of ending the
    // process: their handler keeps the first and wakes the loop through a
    // pipe. A signal the app was started with ignored (nohup, a background
    // job) stays ignored. Without the pipe nothing could wake the loop, so
    // the signals keep their default action, which ends the process.
    void watch_ending_signals() {
        first_ending_signal.store(0);
        auto pipe = sys::open_pipe();
        if (!pipe) return;
        signal_pipe_ = *std::move(pipe);
        ending_signal_wake.store(signal_pipe_.write_end.get());
        signal_source_ = g_unix_fd_add(signal_pipe_.read_end.get(), G_IO_IN, &on_ending_signal, this);
        struct sigaction watched{};
        watched.sa_handler = &on_ending_signal_raised;
        sigfillset(&watched.sa_mask);
        watched.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < sys::ENDING_SIGNALS.size(); ++i) {
            auto& previous = previous_actions_[i];
            if (::sigaction(sys::ENDING_SIGNALS[i], nullptr, &previous.action) != 0) continue;
            if ((previous.action.sa_flags & SA_SIGINFO) == 0 && previous.action.sa_handler == SIG_IGN) continue;
            previous.replaced = ::sigaction(sys::ENDING_SIGNALS[i], &watched, nullptr) == 0;
        }
    }

    // Puts back what each watched signal had before.
    void unwatch_ending_signals() {
        for (std::size_t i = 0; i < sys::ENDING_SIGNALS.size(); ++i) {
            auto& previous = previous_actions_[i];
            if (std::exchange(previous.replaced, false)) ::sigaction(sys::ENDING_SIGNALS[i], &previous.action, nullptr);
        }
        ending_signal_wake.store(-1);
        if (signal_source_ != 0) g_source_remove(std::exchange(signal_source_, 0U));
        signal_pipe_ = {};
    }

    // On the main thread, from the loop: quits as Quit does, and the process
    // then ends by the first signal that came.
    static gboolean on_ending_signal(gint fd, GIOCondition, gpointer data) {
        unsigned char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        static_cast<GtkBackend*>(data)->quit();
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_fullscreen_key(GtkAccelGroup*, GObject* object, guint, GdkModifierType, gpointer) {
        GtkWindow* window = GTK_WINDOW(object);
        if (is_fullscreen(window)) {
            gtk_window_unfullscreen(window);
        } else {
            gtk_window_fullscreen(window);
        }
        return TRUE;
    }

    ObjectPtr<GtkAccelGroup> accelerators_;
    WindowList windows_;         // GtkWidget* windows; the spare view holds a reference
    GMainLoop* loop_ = nullptr;  // while run() runs
    const std::function<void()>* on_ready_ = nullptr;
    const std::function<void(RunEvent)>* on_event_ = nullptr;

    struct PreviousAction {
        struct sigaction action{};
        bool replaced = false;  // our handler took its place
    };
    std::array<PreviousAction, sys::ENDING_SIGNALS.size()> previous_actions_{};
    sys::Pipe signal_pipe_;
    guint signal_source_ = 0;

    bool quitting_ = false;           // Quit asks the pages
    std::vector<GtkWidget*> agreed_;  // the windows whose page lets Quit go ahead
    guint tasks_source_ = 0;          // the idle source of the last run made due, written under the queue's lock
    TaskQueue tasks_;
};

}  // namespace
}  // namespace gtk

std::expected<std::unique_ptr<Backend>, std::string> make_backend(const Config& config,
                                                                  const std::function<void()>& connected) {
    if (auto started = gtk::init_toolkit(config.product_name); !started) return std::unexpected(started.error());
    // Made first, so that the ending signals are the loop's before anything starts.
    auto backend = std::make_unique<gtk::GtkBackend>();
    connected();
    if (config.default_window_icon) {
        if (auto icon = gtk::set_default_icon(*config.default_window_icon); !icon) {
            return std::unexpected(icon.error());
        }
    }
    gtk::register_origin(config);
    gtk::serve_page_details([shell = backend.get()](WebKitWebView* view) { return shell->page_detail_of(view); });
    gtk::handle_downloads();
    return backend;
}

}  // namespace orvane::shell
