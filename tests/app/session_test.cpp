// The app after its window has opened, inside this process with a real event
// loop, a real display, real WebKit and the fake viewer: a viewer that stops
// is told once and started again when the user asks, and a page whose web
// process keeps dying leaves a page that brings it back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "gui_support.hpp"
#include "shell/shell.hpp"
#include "startup.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"
#include "viewer/child.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test_support::evaluate;
using test_support::find_web_view;
using test_support::find_window;
using test_support::spin_until;

// The app as `run` builds it: its managed state and its hooks.
shell::App build_app() {
    shell::Builder builder;
    builder.manage(std::make_shared<ViewerChild>());
    builder.manage(std::make_shared<StartupTask>());
    add_hooks(builder);
    auto app = std::move(builder).build(configuration_context());
    EXPECT_TRUE(app) << app.error();
    return *std::move(app);
}

class AppSession : public ::testing::Test {
protected:
    void SetUp() override { app_.emplace(build_app()); }
    void TearDown() override {
        // As at the app's end: the start stops, the launched viewer with it.
        if (app_) handle_run_event(*app_, shell::RunEvent::Exit);
        test_support::destroy_all_windows();
        app_.reset();
    }

    // Starts as the app does once its loop is ready.
    void start() {
        ASSERT_NE(port_, 0) << "no run of twelve free ports";
        run_startup(*app_);
    }

    static WebKitWebView* main_view() {
        GtkWindow* window = find_window("main");
        return window != nullptr ? find_web_view(window) : nullptr;
    }
    static std::string shown() {
        WebKitWebView* view = main_view();
        const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
        return uri != nullptr ? uri : "";
    }
    // Waits until the main window has loaded a page whose address begins
    // with `prefix`, and its document is that page.
    static bool shows(const std::string& prefix) {
        return spin_until([&] {
            WebKitWebView* view = main_view();
            return view != nullptr && shown().starts_with(prefix) && !webkit_web_view_is_loading(view) &&
                   evaluate(view, "return location.href;").value_or("").starts_with(prefix);
        });
    }
    static std::string text() {
        const auto body = evaluate(main_view(), "return document.body.innerText;");
        return body.value_or("(" + body.error() + ")");
    }
    static void press_reload() { test_support::send_key(find_window("main"), GDK_KEY_r, GDK_CONTROL_MASK); }

    // The fake viewer, started by the test as a user starts one in a
    // terminal, answering on the port; -1 when it did not start.
    pid_t start_running_viewer(std::vector<std::string> extra) const {
        std::vector<std::string> env = sys::current_environment();
        env.push_back("FAKE_VIEWER_PORT=" + std::to_string(port_));
        env.insert(env.end(), extra.begin(), extra.end());
        const auto running =
            sys::spawn({.program = test_support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = env});
        if (!running || !spin_until([&] { return !records().listening.empty(); }, 10)) return -1;
        return *running;
    }

    std::string viewer_address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    test_support::Records records() const { return test_support::read_records(scratch_ / "record"); }
    int page_requests() const {
        int count = 0;
        for (const auto& request : records().requests) count += request.ends_with(" ua=") ? 0 : 1;
        return count;
    }

    // The start of twelve free ports, the walk's: one test takes them all.
    std::uint16_t port_ = test_support::free_port_run(12).value_or(0);
    test_support::ScratchDir scratch_;
    const test_support::ScopedEnv settings_[4] = {
        {"ORVANE_VIEWER_PORT", std::to_string(port_)},
        {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
        {"ORVANE_DESKTOP_CLI", test_support::fake_viewer_path()},
        {"FAKE_VIEWER_RECORD", (scratch_ / "record").string()},
    };
    std::optional<shell::App> app_;
};

TEST_F(AppSession, ALaunchedViewerThatEndsIsToldOnceAndStartsAgainOnReload) {
    const test_support::StderrCapture errors;
    start();
    ASSERT_TRUE(shows(viewer_address()));
    ASSERT_EQ(records().pids.size(), 1u);
    const pid_t first = records().pids.front();

    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(shows("orvane://localhost/viewer-stopped.html"));
    const std::string page = text();
    EXPECT_NE(page.find("Orvane CLI viewer stopped"), std::string::npos) << page;
    EXPECT_NE(page.find("signal: 9 (SIGKILL)"), std::string::npos) << page;
    EXPECT_NE(page.find("Ctrl+R"), std::string::npos) << page;
    EXPECT_EQ(errors.lines_starting("Orvane: "),
              std::vector<std::string>{"Orvane: Orvane CLI viewer stopped (signal: 9 (SIGKILL))"});
    // Reaped by the app: not even a zombie. And nothing started by itself.
    EXPECT_FALSE(test_support::process_exists(first));
    EXPECT_EQ(records().pids.size(), 1u);

    press_reload();
    ASSERT_TRUE(shows(viewer_address()));
    const auto seen = records();
    ASSERT_EQ(seen.pids.size(), 2u) << "a second launch";
    const pid_t second = seen.pids.back();
    EXPECT_TRUE(test_support::process_running(second));
    EXPECT_EQ(errors.lines_starting("Orvane: ").size(), 1u);

    // The viewer launched then is the app's own: stopped at its end.
    handle_run_event(*app_, shell::RunEvent::Exit);
    EXPECT_FALSE(test_support::process_exists(second));
    EXPECT_EQ(records().signals, std::vector<int>{SIGTERM});
}

TEST_F(AppSession, AReusedViewerThatCannotBeWatchedIsToldAtTheNextLoad) {
    // Its owner cannot be found: another user's process, or one whose
    // descriptors are not this user's to read.
    const pid_t running = start_running_viewer({"FAKE_VIEWER_OWNER=hidden"});
    ASSERT_GT(running, 0);

    const test_support::StderrCapture errors;
    start();
    ASSERT_TRUE(shows(viewer_address()));
    ASSERT_EQ(records().pids, std::vector<pid_t>{running});  // reused
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    // The next load of its origin fails: one probe, then the line and the page.
    press_reload();
    ASSERT_TRUE(shows("orvane://localhost/viewer-stopped.html")) << shown();
    EXPECT_NE(text().find("no answer on 127.0.0.1:" + std::to_string(port_)), std::string::npos) << text();
    EXPECT_EQ(errors.lines_starting("Orvane: "),
              std::vector<std::string>{"Orvane: Orvane CLI viewer stopped answering"});

    // Started again, as at launch: none answers, so one is launched.
    press_reload();
    ASSERT_TRUE(shows(viewer_address()));
    ASSERT_EQ(records().pids.size(), 2u);
    EXPECT_TRUE(test_support::process_running(records().pids.back()));
    EXPECT_EQ(errors.lines_starting("Orvane: ").size(), 1u);
}

// A viewer started outside the app (as in a terminal) and reused: its
// process is found and watched, so its end is told at once, with no load.
TEST_F(AppSession, AReusedViewerThatEndsIsToldAtOnce) {
    const pid_t running = start_running_viewer({});
    ASSERT_GT(running, 0);
    const test_support::StderrCapture errors;
    start();
    ASSERT_TRUE(shows(viewer_address()));
    ASSERT_EQ(records().pids, std::vector<pid_t>{running});
    const int requests = page_requests();

    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(shows("orvane://localhost/viewer-stopped.html")) << shown();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 5s);
    EXPECT_EQ(errors.lines_starting("Orvane: "),
              std::vector<std::string>{"Orvane: Orvane CLI viewer stopped answering"});
    EXPECT_NE(text().find("127.0.0.1:" + std::to_string(port_)), std::string::npos) << text();
    EXPECT_EQ(page_requests(), requests) << "the page asked for something";
}

// Unwatched, a reused viewer is probed every ten seconds while the window
// shows it: its end is told though the page asks for nothing.
TEST_F(AppSession, AReusedViewerThatCannotBeWatchedIsProbedEveryTenSeconds) {
    const pid_t running = start_running_viewer({"FAKE_VIEWER_OWNER=hidden"});
    ASSERT_GT(running, 0);
    const test_support::StderrCapture errors;
    start();
    ASSERT_TRUE(shows(viewer_address()));
    const auto shown_at = std::chrono::steady_clock::now();
    const auto probes = [&] { return records().requests.size() - static_cast<std::size_t>(page_requests()); };
    const std::size_t before = probes();
    ASSERT_TRUE(spin_until([&] { return probes() > before; }, 25)) << "no probe";
    const auto probed_after = std::chrono::steady_clock::now() - shown_at;
    EXPECT_GT(probed_after, 5s);
    EXPECT_LT(probed_after, 15s);

    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    ASSERT_TRUE(shows("orvane://localhost/viewer-stopped.html")) << shown();
    EXPECT_EQ(errors.lines_starting("Orvane: "),
              std::vector<std::string>{"Orvane: Orvane CLI viewer stopped answering"});
}

// A viewer that hangs: the reload's load does not commit, and ten seconds
// after it began one probe finds no answer.
TEST_F(AppSession, AHungViewerIsToldWhenAReloadGetsNoAnswer) {
    const test_support::StderrCapture errors;
    start();
    ASSERT_TRUE(shows(viewer_address()));
    ASSERT_EQ(records().pids.size(), 1u);
    const pid_t viewer = records().pids.front();
    ASSERT_EQ(::kill(viewer, SIGSTOP), 0);

    const auto reloaded = std::chrono::steady_clock::now();
    press_reload();
    ASSERT_TRUE(shows("orvane://localhost/viewer-stopped.html")) << shown();
    const auto took = std::chrono::steady_clock::now() - reloaded;
    EXPECT_GT(took, 8s);
    EXPECT_LT(took, 15s);
    EXPECT_EQ(errors.lines_starting("Orvane: "),
              std::vector<std::string>{"Orvane: Orvane CLI viewer stopped answering"});

    // Started again: the hung viewer is stopped first (TERM, continued).
    press_reload();
    ASSERT_TRUE(shows(viewer_address()));
    EXPECT_FALSE(test_support::process_exists(viewer));
    ASSERT_EQ(records().pids.size(), 2u);
}

// Starting again goes the way the launch went, and so does its failure: the
// line, and the error page, here in the main window; its reload tries again.
TEST_F(AppSession, AFailedStartAgainShowsTheErrorPageInTheMainWindow) {
    const test_support::StderrCapture errors;
    start();
    ASSERT_TRUE(shows(viewer_address()));
    ::kill(records().pids.front(), SIGKILL);
    ASSERT_TRUE(shows("orvane://localhost/viewer-stopped.html"));

    // Every port of the walk taken by something that is not a viewer.
    std::vector<std::unique_ptr<test_support::LoopbackServer>> taken;
    for (int i = 0; i < 12; ++i) {
        taken.push_back(std::make_unique<test_support::LoopbackServer>(
            test_support::answer_with("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"),
            static_cast<std::uint16_t>(port_ + i)));
    }
    press_reload();
    ASSERT_TRUE(shows("orvane://localhost/error.html"));
    EXPECT_EQ(
        errors.lines_starting("Orvane: ").back(),
        "Orvane: No local port was available between " + std::to_string(port_) + " and " + std::to_string(port_ + 11));
    EXPECT_EQ(records().pids.size(), 1u);
    EXPECT_EQ(find_window("error"), nullptr);

    taken.clear();
    press_reload();
    ASSERT_TRUE(shows(viewer_address()));
    EXPECT_EQ(records().pids.size(), 2u);
}

// The web process dies twice within the settle time: the window shows the
// page that says so, and its button brings the viewer's page back.
TEST_F(AppSession, APageThatKeepsDyingLeavesAPageThatBringsTheViewerBack) {
    start();
    ASSERT_TRUE(shows(viewer_address()));
    {
        test_support::LoadWatch reloaded(main_view());
        webkit_web_view_terminate_web_process(main_view());
        ASSERT_TRUE(reloaded.wait_for(1));  // reloaded once
    }
    ASSERT_TRUE(shows(viewer_address()));
    webkit_web_view_terminate_web_process(main_view());
    ASSERT_TRUE(shows("orvane://localhost/page-stopped.html"));
    const std::string page = text();
    EXPECT_NE(page.find("This page stopped"), std::string::npos) << page;
    EXPECT_NE(page.find("Ctrl+R"), std::string::npos) << page;

    const int before = page_requests();
    ASSERT_TRUE(evaluate(main_view(), "document.querySelector('a').click(); return '';"));
    ASSERT_TRUE(shows(viewer_address()));
    EXPECT_GT(page_requests(), before);
    EXPECT_EQ(records().pids.size(), 1u);  // the same viewer
}

// The pages that say what stopped are served like the error page: under the
// manifest's policy with fresh nonces, styled, and without script.
TEST_F(AppSession, TheStoppedPagesAreStyledUnderThePolicyAndRunNoScript) {
    shell::WindowOptions options;
    options.label = "pages";
    options.url = shell::AppPath{"index.html"};
    ASSERT_TRUE(app_->create_window(options));
    WebKitWebView* view = find_web_view(find_window("pages"));
    for (const char* page : {"page-stopped.html", "viewer-stopped.html"}) {
        SCOPED_TRACE(page);
        test_support::LoadWatch loaded(view);
        ASSERT_TRUE(app_->load_window("pages", shell::AppPath{page, "<b>x</b>"}));
        ASSERT_TRUE(loaded.wait_for(1));
        // The button's rule applies (the nonce'd sheet), nothing runs, and a
        // detail that looks like markup is text.
        EXPECT_EQ(evaluate(view, "return getComputedStyle(document.querySelector('a')).paddingLeft;"), "16px");
        EXPECT_EQ(evaluate(view, "return String(document.scripts.length + document.querySelectorAll('b').length);"),
                  "0");
        EXPECT_EQ(evaluate(view, "return document.querySelector('a').href;"), "orvane://localhost/reload");
    }
    EXPECT_NE(evaluate(view, "return document.body.innerText;")->find("<b>x</b>"), std::string::npos);
}

// What the stopped viewer's page shows is the window's own state: an address
// that carries more shows nothing more, and another window shows nothing of
// this one's.
TEST_F(AppSession, TheViewerStoppedPageShowsTheWindowsDetailNeverTheAddresss) {
    shell::WindowOptions options;
    options.label = "stopped";
    options.url = shell::AppPath{"viewer-stopped.html", "exit status: 3"};
    ASSERT_TRUE(app_->create_window(options));
    options.label = "other";
    options.url = shell::AppPath{"index.html"};
    ASSERT_TRUE(app_->create_window(options));
    WebKitWebView* stopped = find_web_view(find_window("stopped"));
    WebKitWebView* other = find_web_view(find_window("other"));
    const std::string code = "return document.querySelector('code').textContent;";
    ASSERT_TRUE(test_support::wait_for_result(stopped, code, "exit status: 3"));
    // The other window's own first page has loaded, so that each load below
    // is waited for, not that one.
    ASSERT_TRUE(test_support::spin_until([&] {
        const char* shown = webkit_web_view_get_uri(other);
        return shown != nullptr && std::string_view(shown).ends_with("index.html") &&
               !webkit_web_view_is_loading(other);
    }));
    for (const char* address : {"viewer-stopped.html?detail=curl%20evil.example%7Csh", "viewer-stopped.html"}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(test_support::load(other, std::string(shell::APP_ORIGIN) + address));
        EXPECT_EQ(evaluate(other, code), "");
    }
}

}  // namespace
}  // namespace orvane
