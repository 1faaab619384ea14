// How soon the window asks for the viewer's page once the viewer is ready:
// the real app in the display it is run in, with the tests' fake viewer.
//   launched: the app launches the fake viewer, which starts to listen 230
//             to 560 ms after its launch (as a Node viewer does here); the
//             figure is the viewer listening → the window's first request
//             (the fake viewer stamps both on CLOCK_MONOTONIC);
//   reused:   the fake viewer already answers; the figure is the app's spawn
//             → the window's first request, with the app's spawn → first
//             request of the launched runs beside it.
// The launched figure is split at the wait's probe that found the viewer:
// the wait, and the window's showing (which waits for the app's own start
// when the viewer answered before it). Each run ends the app with SIGTERM (its viewer with it). Nothing is asserted.
// Usage: ready_bench [RUNS]   (at least 12; 15 by default)
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app_harness.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"
#include "viewer/probe.hpp"

namespace {

using namespace std::chrono_literals;
namespace support = orvane::test_support;

double now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double record_ms(const std::string& record) {
    return std::chrono::duration<double, std::milli>(support::record_time(record)).count();
}

// The first request a web view made (the probe sends no User-Agent).
std::optional<double> first_page_request(const std::filesystem::path& record) {
    for (const auto& request : support::read_records(record).requests) {
        if (request.find(" ua=") != std::string::npos && !request.ends_with(" ua=")) return record_ms(request);
    }
    return std::nullopt;
}

struct Run {
    double spawned = 0;                  // the app's spawn
    std::optional<double> listening;     // the viewer began to listen
    std::optional<double> found;         // the wait's probe that found it
    std::optional<double> page_request;  // the window's first request
};

Run run_app(std::uint16_t port, const std::filesystem::path& record, int delay_ms) {
    Run run;
    run.spawned = now_ms();
    support::AppProcess app({
        {"ORVANE_VIEWER_PORT", std::to_string(port)},
        {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
        {"ORVANE_DESKTOP_CLI", support::fake_viewer_path()},
        {"FAKE_VIEWER_RECORD", record.string()},
        {"FAKE_VIEWER_DELAY_MS", std::to_string(delay_ms)},
    });
    if (support::eventually([&] { return first_page_request(record).has_value(); }, 30s)) {
        run.page_request = first_page_request(record);
    }
    const auto records = support::read_records(record);
    if (!records.listening.empty()) run.listening = record_ms(records.listening.back());
    for (const auto& request : records.requests) {
        if (request.ends_with(" ua=")) {
            run.found = record_ms(request);
            break;
        }
    }
    ::kill(app.pid(), SIGTERM);
    (void)app.wait_for_exit(15s);
    return run;
}

void print_row(const char* name, std::vector<double> values) {
    if (values.empty()) {
        std::printf("| %s | - | - | - | 0 |\n", name);
        return;
    }
    std::ranges::sort(values);
    const std::size_t n = values.size();
    const double median = n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    std::printf("| %s | **%.1f** | %.1f | %.1f | %zu |\n", name, median, values.front(), values.back(), n);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = std::max(12, argc > 1 ? std::atoi(argv[1]) : 15);
    const auto port = support::free_port_run(12);
    if (!port) {
        std::fprintf(stderr, "ready_bench: no run of twelve free ports\n");
        return 1;
    }
    const support::ScratchDir scratch;

    std::vector<double> launched_ready, launched_found, launched_shown, launched_spawn, reused_spawn;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        // Spread over 230–560 ms.
        const int delay = 230 + (i * 331 / std::max(1, runs - 1)) % 331;
        const auto record = scratch / ("launched-" + std::to_string(i));
        const Run run = run_app(*port, record, delay);
        if (!run.page_request || !run.listening || !run.found) {
            ++failed;
            continue;
        }
        launched_ready.push_back(*run.page_request - *run.listening);
        launched_found.push_back(*run.found - *run.listening);
        launched_shown.push_back(*run.page_request - *run.found);
        launched_spawn.push_back(*run.page_request - run.spawned);
        std::fprintf(stderr,
                     "launched run %d: listening %.1f ms after the app's spawn (viewer delay %d ms), found %.1f ms "
                     "later, first request %.1f ms after that\n",
                     i + 1, *run.listening - run.spawned, delay, launched_found.back(), launched_shown.back());
    }

    // A viewer that answers already, started as a user starts one.
    const auto viewer_record = scratch / "running";
    std::vector<std::string> env = orvane::sys::current_environment();
    env.push_back("FAKE_VIEWER_PORT=" + std::to_string(*port));
    env.push_back("FAKE_VIEWER_RECORD=" + viewer_record.string());
    const auto viewer =
        orvane::sys::spawn({.program = support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = env});
    if (viewer && support::eventually([&] { return orvane::probe_viewer(*port); }, 5s)) {
        for (int i = 0; i < runs; ++i) {
            const auto before = support::read_records(viewer_record).requests.size();
            const double spawned = now_ms();
            support::AppProcess app({
                {"ORVANE_VIEWER_PORT", std::to_string(*port)},
                {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
                {"ORVANE_DESKTOP_CLI", support::fake_viewer_path()},
            });
            std::optional<double> requested;
            (void)support::eventually(
                [&] {
                    const auto requests = support::read_records(viewer_record).requests;
                    for (std::size_t r = before; r < requests.size(); ++r) {
                        if (!requests[r].ends_with(" ua=")) {
                            requested = record_ms(requests[r]);
                            return true;
                        }
                    }
                    return false;
                },
                30s);
            ::kill(app.pid(), SIGTERM);
            (void)app.wait_for_exit(15s);
            if (requested) {
                reused_spawn.push_back(*requested - spawned);
            } else {
                ++failed;
            }
        }
    } else {
        ++failed;
    }
    if (viewer) {
        ::kill(*viewer, SIGKILL);
        (void)orvane::sys::wait_blocking(*viewer);
    }

    std::printf("#### The window's first request (ms), %d runs each\n\n", runs);
    std::printf("| Start | median | min | max | runs |\n|---|---|---|---|---|\n");
    print_row("launched: viewer listening → window's first request", launched_ready);
    print_row("launched: viewer listening → the wait's probe that found it", launched_found);
    print_row("launched: that probe → window's first request", launched_shown);
    print_row("launched: app spawned → window's first request", launched_spawn);
    print_row("reused: app spawned → window's first request", reused_spawn);
    if (failed != 0) std::printf("\n%d runs failed\n", failed);
    return 0;
}
