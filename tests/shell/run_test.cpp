// Run events and the keys of the application menu, with real windows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "joining_thread.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

using Log = std::vector<std::string>;

std::string event_name(RunEvent event) {
    switch (event) {
        case RunEvent::Ready: return "ready";
        case RunEvent::ExitRequested: return "exit requested";
        case RunEvent::Exit: return "exit";
    }
    return "unknown";
}

WindowOptions window(const char* label, const char* page = "index.html") {
    WindowOptions options = window_options(label, AppPath{page});
    options.inner_size = {400, 300};
    options.centered = true;
    return options;
}

bool mapped(const char* label) {
    return spin_until([&] {
        GtkWindow* found = find_window(label);
        return found != nullptr && gtk_widget_get_mapped(GTK_WIDGET(found));
    });
}

// Builds an app whose setup hook logs itself and opens the given windows,
// and runs it. `drive` is called after the Ready event; a step that fails
// must log why and destroy the windows so that the run still ends.
int run_app(Log& log, std::vector<WindowOptions> windows, const std::function<void(Log&)>& drive,
            const std::function<void(Log&)>& at_exit = nullptr) {
    const auto main_thread = std::this_thread::get_id();
    Builder builder;
    builder.setup([&](App& built) {
        log.push_back(std::this_thread::get_id() == main_thread ? "setup" : "setup off main");
        for (const WindowOptions& options : windows) {
            if (auto created = built.create_window(options); !created) log.push_back(created.error());
        }
    });
    auto app = std::move(builder).build(fixture_config());
    if (!app) {
        log.push_back(app.error());
        return -1;
    }
    // Should a step leave the run going, end it after a minute, visibly.
    struct Guard {
        Log& log;
        guint source = 0;
    } guard{log};
    guard.source = g_timeout_add_seconds(
        60,
        [](gpointer data) {
            auto& fired = *static_cast<Guard*>(data);
            fired.source = 0;
            fired.log.push_back("stopped by the guard");
            destroy_all_windows();
            return gboolean{G_SOURCE_REMOVE};
        },
        &guard);
    const int status = app->run([&](App&, RunEvent event) {
        log.push_back(event_name(event));
        if (event == RunEvent::Ready) drive(log);
        if (event == RunEvent::Exit && at_exit) at_exit(log);
    });
    if (guard.source != 0) g_source_remove(guard.source);
    return status;
}

void fail_step(Log& log, const std::string& why) {
    log.push_back("failed: " + why);
    destroy_all_windows();
}

TEST(RunEvents, ClosingTheLastWindowRequestsExitThenExits) {
    Log log;
    int status = run_app(log, {window("first"), window("second")}, [](Log& steps) {
        if (!mapped("first") || !mapped("second")) return fail_step(steps, "windows not mapped");
        send_key(find_window("first"), GDK_KEY_w, GDK_CONTROL_MASK);
        if (!spin_until([] { return find_window("first") == nullptr; })) return fail_step(steps, "Ctrl+W");
        steps.push_back("first closed");
        send_key(find_window("second"), GDK_KEY_w, GDK_CONTROL_MASK);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (Log{"setup", "ready", "first closed", "exit requested", "exit"}));
}

TEST(RunEvents, WindowClosedByTheWindowManagerEndsTheRun) {
    Log log;
    int status = run_app(log, {window("main")}, [](Log& steps) {
        if (!mapped("main")) return fail_step(steps, "window not mapped");
        gtk_window_close(find_window("main"));  // what the title bar's close button does
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (Log{"setup", "ready", "exit requested", "exit"}));
}

TEST(RunEvents, QuitKeyEndsTheRunWithoutExitRequested) {
    Log log;
    {
        int status = run_app(
            log, {window("main")},
            [](Log& steps) {
                if (!mapped("main")) return fail_step(steps, "window not mapped");
                send_key(find_window("main"), GDK_KEY_q, GDK_CONTROL_MASK);
            },
            [](Log& steps) { steps.push_back(find_window("main") != nullptr ? "window open" : "no window"); });
        EXPECT_EQ(status, 0);
    }
    // The app is gone and took its window with it, without a further event.
    EXPECT_EQ(find_window("main"), nullptr);
    EXPECT_EQ(log, (Log{"setup", "ready", "exit", "window open"}));
}

bool fullscreen(const char* label) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(find_window(label)));
    return (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

TEST(RunEvents, F11TogglesFullScreen) {
    Log log;
    run_app(log, {window("main")}, [](Log& steps) {
        if (!mapped("main")) return fail_step(steps, "window not mapped");
        for (bool want : {true, false}) {
            send_key(find_window("main"), GDK_KEY_F11, GdkModifierType{});
            if (!spin_until([&] { return fullscreen("main") == want; })) return fail_step(steps, "F11");
            steps.push_back(want ? "full screen" : "windowed");
        }
        gtk_widget_destroy(GTK_WIDGET(find_window("main")));
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "full screen", "windowed", "exit requested", "exit"}));
}

TEST(RunEvents, OtherKeysReachThePage) {
    Log log;
    run_app(log, {window("main", "styled.html")}, [](Log& steps) {
        if (!mapped("main")) return fail_step(steps, "window not mapped");
        WebKitWebView* view = find_web_view(find_window("main"));
        // Fails until the page has loaded.
        const std::string value = "const field = document.getElementById('field'); field.focus(); return field.value;";
        if (!wait_for_result(view, value, "")) return fail_step(steps, "focus");
        // Typing, then select-all (an editing key of the web view) and typing
        // over the selection.
        send_key(find_window("main"), GDK_KEY_x, GdkModifierType{});
        send_key(find_window("main"), GDK_KEY_x, GdkModifierType{});
        steps.push_back(wait_for_result(view, value, "xx") ? "typed" : "typing lost");
        send_key(find_window("main"), GDK_KEY_a, GDK_CONTROL_MASK);
        send_key(find_window("main"), GDK_KEY_y, GdkModifierType{});
        steps.push_back(wait_for_result(view, value, "y") ? "replaced" : "select-all lost");
        gtk_widget_destroy(GTK_WIDGET(find_window("main")));
    });
    EXPECT_EQ(log, (Log{"setup", "ready", "typed", "replaced", "exit requested", "exit"}));
}

TEST(RunEvents, ConnectedComesOnceDuringTheBuildBeforeTheSetupHook) {
    Log log;
    Builder builder;
    builder.connected([&] { log.push_back("connected"); });
    builder.setup([&](App& app) {
        log.push_back("setup");
        (void)app.create_window(window("main"));
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    log.push_back("built");
    app->run([&](App&, RunEvent event) {
        log.push_back(event_name(event));
        if (event == RunEvent::Ready) destroy_all_windows();
    });
    EXPECT_EQ(log, (Log{"connected", "built", "setup", "ready", "exit requested", "exit"}));
}

TEST(RunEvents, TasksPostedFromAnotherThreadRunOnTheMainThreadInOrder) {
    Log log;
    const auto main_thread = std::this_thread::get_id();
    test_support::JoiningThread worker;
    Builder builder;
    builder.setup([&](App& app) {
        worker = test_support::JoiningThread([&app, &log, main_thread] {
            for (const char* name : {"first", "second", "third"}) {
                app.post([&log, main_thread, name](App&) {
                    log.push_back(std::string(name) + (std::this_thread::get_id() == main_thread ? "" : " off main"));
                });
            }
            // The last task opens a window and closes it again, ending the run.
            app.post([](App& posted) {
                if (posted.create_window(window("main"))) gtk_widget_destroy(GTK_WIDGET(find_window("main")));
            });
        });
    });
    auto app = std::move(builder).build(fixture_config());
    ASSERT_TRUE(app) << app.error();
    const guint guard = g_timeout_add_seconds(60, [](gpointer) { std::abort(); return gboolean{FALSE}; }, nullptr);
    app->run([&](App&, RunEvent event) { log.push_back(event_name(event)); });
    g_source_remove(guard);
    worker = {};

    // Once the loop has ended, a posted task is dropped, not kept for later.
    app->post([&log](App&) { log.push_back("late"); });
    for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(log, (Log{"ready", "first", "second", "third", "exit requested", "exit"}));
}

}  // namespace
}  // namespace orvane::shell
