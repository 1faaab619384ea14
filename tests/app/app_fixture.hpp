// The app end to end: the fixture the app's tests share.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_harness.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"
#include "viewer/probe.hpp"

namespace orvane::test_support {

using AppEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline constexpr std::chrono::seconds kWindowTimeout{20};

// Waits until the fake viewer recording into `record` has served a page to a
// web view (the probe sends no User-Agent).
inline bool page_requested_in(const std::filesystem::path& record) {
    return eventually(
        [&] {
            for (const auto& request : read_records(record).requests) {
                if (request.find(" ua=") != std::string::npos && !request.ends_with(" ua=")) return true;
            }
            return false;
        },
        kWindowTimeout);
}

// The real app with the fake viewer, on a port and a record file of the test's own.
class AppTest : public ::testing::Test {
protected:
    // The app launches the fake viewer, on a port of its own, recording into
    // a file of this test's.
    AppEnvironment environment(AppEnvironment extra = {}) const {
        AppEnvironment env = {
            {"ORVANE_VIEWER_PORT", std::to_string(port_)},
            {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
            {"ORVANE_DESKTOP_CLI", test_support::fake_viewer_path()},
            {"FAKE_VIEWER_RECORD", record_.string()},
        };
        for (auto& setting : extra) {
            std::erase_if(env, [&](const auto& base) { return base.first == setting.first; });
            env.push_back(std::move(setting));
        }
        return env;
    }

    test_support::Records records() const { return test_support::read_records(record_); }

    // Waits until the viewer has served a page to a web view (the probe sends
    // no User-Agent).
    bool page_requested() const { return page_requested_in(record_); }

    // The fake viewer, started by the test itself, already answering.
    pid_t start_running_viewer(AppEnvironment extra = {}) const {
        std::vector<std::string> env = sys::current_environment();
        env.push_back("FAKE_VIEWER_PORT=" + std::to_string(port_));
        env.push_back("FAKE_VIEWER_RECORD=" + record_.string());
        for (const auto& [name, value] : extra) env.push_back(name + "=" + value.value_or(""));
        const auto pid =
            sys::spawn({.program = test_support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = env});
        EXPECT_TRUE(pid);
        EXPECT_TRUE(test_support::eventually([&] { return probe_viewer(port_); }, std::chrono::seconds(5)));
        return *pid;
    }

    static void stop_running_viewer(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    // Starts the app with `extra` settings, expects the error window and the
    // one line on standard error, then closes the window.
    void expect_failure(const AppEnvironment& extra, const std::string& message,
                        std::chrono::milliseconds window_timeout = kWindowTimeout) const {
        AppProcess app(environment(extra));
        const auto window = app.wait_for_window(window_timeout);
        ASSERT_TRUE(window) << "no error window";
        EXPECT_EQ(window->name, "Orvane");
        EXPECT_EQ(window->width, 560);
        EXPECT_EQ(window->height, 380);
        EXPECT_EQ(app.standard_error(), "Orvane: " + message + "\n");
        // Whatever was launched is gone: killed and reaped, not a zombie.
        for (pid_t viewer : records().pids) EXPECT_FALSE(test_support::process_exists(viewer)) << viewer;

        app.press(*window, "ctrl+w");
        const auto status = app.wait_for_exit(std::chrono::seconds(10));
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status));
    }

    std::uint16_t port_ = test_support::unused_port();
    test_support::ScratchDir scratch_;
    std::filesystem::path record_ = scratch_ / "record";
};

}  // namespace orvane::test_support
