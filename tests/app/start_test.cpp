// The app's own start inside this process, with a real event loop, a real
// display and the fake viewer: what happens while the viewer is starting.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app.hpp"
#include "gui_support.hpp"
#include "shell/shell.hpp"
#include "startup.hpp"
#include "test_support.hpp"
#include "viewer/child.hpp"
#include "viewer/start_inputs.hpp"
#include "viewer/start_lock.hpp"
#include "viewer/stop_flag.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test_support::find_window;

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The app as `run` builds it, with the real setup hook.
shell::App build_app() {
    shell::Builder builder;
    builder.manage(std::make_shared<ViewerChild>());
    builder.manage(std::make_shared<StartupTask>());
    builder.setup(run_startup);
    auto app = std::move(builder).build(configuration_context());
    EXPECT_TRUE(app) << app.error();
    return *std::move(app);
}

// Drives the quit: once the viewer has been launched, a window of the test's
// own is opened (nothing else can take a key while the viewer starts) and
// Ctrl+Q, the app's Quit, is typed into it. All of it runs in ticks of the
// app's event loop, which therefore has to keep running during the start.
struct QuitDriver {
    shell::App* app = nullptr;
    std::filesystem::path record;
    std::vector<std::string> steps{};
    guint source = 0;
    int ticks = 0;

    static gboolean tick(gpointer data) {
        auto& self = *static_cast<QuitDriver*>(data);
        ++self.ticks;
        if (self.ticks > 60 * 50) {  // a minute: give up visibly
            self.steps.push_back("gave up");
            test_support::destroy_all_windows();
            self.source = 0;
            return G_SOURCE_REMOVE;
        }
        if (find_window("main") != nullptr || find_window("error") != nullptr) self.steps.push_back("app window");
        if (self.steps.empty()) {
            if (test_support::read_records(self.record).pids.empty()) return G_SOURCE_CONTINUE;
            self.steps.push_back("launched");
            shell::WindowOptions options;
            options.label = "quitter";
            options.url = shell::AppPath{"index.html"};
            options.inner_size = {300, 200};
            if (!self.app->create_window(options)) self.steps.push_back("no test window");
            return G_SOURCE_CONTINUE;
        }
        GtkWindow* quitter = find_window("quitter");
        if (quitter == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(quitter))) return G_SOURCE_CONTINUE;
        self.steps.push_back("quit");
        test_support::send_key(quitter, GDK_KEY_q, GDK_CONTROL_MASK);
        self.source = 0;
        return G_SOURCE_REMOVE;
    }
};

TEST(StartInTheBackground, QuitWhileTheViewerStartsLeavesNothingRunning) {
    test_support::ScratchDir scratch;
    const test_support::ScopedEnv settings[] = {
        {"ORVANE_VIEWER_PORT", std::to_string(test_support::unused_port())},
        {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
        {"ORVANE_DESKTOP_CLI", test_support::fake_viewer_path()},
        {"FAKE_VIEWER_RECORD", (scratch / "record").string()},
        {"FAKE_VIEWER_DELAY_MS", "4000"},  // long after the quit
    };
    shell::App app = build_app();
    QuitDriver driver{&app, scratch / "record"};
    driver.source = g_timeout_add(20, &QuitDriver::tick, &driver);
    std::vector<shell::RunEvent> events;
    app.run([&](shell::App& running, shell::RunEvent event) {
        events.push_back(event);
        handle_run_event(running, event);
    });
    if (driver.source != 0) g_source_remove(driver.source);

    EXPECT_EQ(driver.steps, (std::vector<std::string>{"launched", "quit"}));
    EXPECT_EQ(events.back(), shell::RunEvent::Exit);
    const auto seen = test_support::read_records(scratch / "record");
    ASSERT_EQ(seen.pids.size(), 1u);
    // Stopped before it began to listen, with TERM as at the app's end, and
    // reaped: no process, no zombie.
    EXPECT_FALSE(test_support::process_exists(seen.pids.front()));
    EXPECT_EQ(seen.signals, std::vector<int>{SIGTERM});
    EXPECT_EQ(file_text(scratch / "record").find("listening="), std::string::npos);
    EXPECT_FALSE(app.state<ViewerChild>().holds_child());
}

// A copy that holds the start lock and never lets go (suspended, hung) holds
// this start up only until the bound; the start then goes on without the lock
// and launches its viewer. (The app's bound is START_LOCK_WAIT_LIMIT; a short
// one here.)
TEST(StartInTheBackground, AStartLockHeldForGoodHoldsTheStartOnlyUpToTheBound) {
    test_support::ScratchDir scratch;
    const test_support::ScopedEnv settings[] = {
        {"ORVANE_VIEWER_PORT", std::to_string(test_support::unused_port())},
        {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
        {"ORVANE_DESKTOP_CLI", test_support::fake_viewer_path()},
        {"XDG_RUNTIME_DIR", scratch.path().string()},
    };
    const StartInputs inputs = read_start_inputs();
    const auto held = take_start_lock(inputs, StopFlag::never());
    ASSERT_TRUE(held);

    ViewerChild slot;
    StopFlag stop;
    StopFlag returned;
    const test_support::JoiningThread quit([&] {
        if (returned.pause_for(30s)) stop.request();  // only should the bound not hold
    });
    bool launched = false;
    const auto started = find_or_launch_viewer(inputs, slot, [&] { launched = true; }, stop, 500ms);
    returned.request();
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, inputs.preferred_port);
    EXPECT_TRUE(launched);
    EXPECT_TRUE(slot.holds_child());
    slot.stop_viewer();
}

}  // namespace
}  // namespace orvane
