// Figures for the viewer's stop against the tests' fake viewer, which ends a
// set time after its SIGTERM: how long after the viewer's end the stop
// returns, with the exit watch and without it (pidfd_open refused, so the
// stop checks every STOP_POLL_INTERVAL), and how long the whole stop takes.
// The viewer's end is stamped from outside, on a pidfd of this process's own.
// Nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "exit_stamp_linux.hpp"
#include "joining_thread.hpp"
#include "seccomp_linux.hpp"
#include "sys/process.hpp"
#include "test_support.hpp"
#include "viewer/child.hpp"
#include "viewer/probe.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// The fake viewer, answering, that ends `delay_ms` after SIGTERM.
std::optional<orvane::ChildProcess> start_fake_viewer(long delay_ms) {
    const std::uint16_t port = orvane::test_support::unused_port();
    std::vector<std::string> environment = orvane::sys::current_environment();
    environment.push_back("FAKE_VIEWER_ON_TERM=delay:" + std::to_string(delay_ms));
    environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(port));
    const auto pid = orvane::sys::spawn({.program = orvane::test_support::fake_viewer_path(),
                                         .arguments = {"fake-viewer"},
                                         .environment = environment});
    if (!pid) return std::nullopt;
    orvane::ChildProcess child(*pid);
    if (!orvane::test_support::eventually([&] { return orvane::probe_viewer(port); }, std::chrono::seconds(5))) {
        child.kill();
        child.wait();
        return std::nullopt;
    }
    return child;
}

// One stop per iteration, on a thread of its own (where pidfd_open is
// refused when `without_exit_watch`). The iteration's time is the whole
// stop; after_end_ms is the mean time from the viewer's end to the stop's
// return, which can come out a little below zero when the stamp's thread
// wakes after the stop's.
void stop(benchmark::State& state, bool without_exit_watch) {
    const long delay_ms = state.range(0);
    double after_end_ms = 0;
    for (auto _ : state) {
        auto child = start_fake_viewer(delay_ms);
        if (!child) {
            state.SkipWithError("the fake viewer did not start");
            return;
        }
        const orvane::test_support::ExitStamp ended(child->id());
        Clock::time_point started;
        Clock::time_point returned;
        bool refused = true;
        orvane::test_support::JoiningThread([&] {
            if (without_exit_watch) refused = orvane::test_support::refuse_pidfd_open();
            started = Clock::now();
            orvane::terminate_child(*child);
            returned = Clock::now();
        }).join();
        if (!refused || !ended.when()) {
            state.SkipWithError(!refused ? "pidfd_open could not be refused" : "the viewer's end was not seen");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(returned - started).count());
        after_end_ms += Milliseconds(returned - *ended.when()).count();
    }
    state.counters["after_end_ms"] = after_end_ms / static_cast<double>(state.iterations());
}

void StopWithExitWatch(benchmark::State& state) { stop(state, false); }
void StopWithoutExitWatch(benchmark::State& state) { stop(state, true); }

// The argument: the viewer's end, in milliseconds after SIGTERM, at three
// points of one 50 ms period.
BENCHMARK(StopWithExitWatch)->DenseRange(105, 145, 20)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StopWithoutExitWatch)
    ->DenseRange(105, 145, 20)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
