// One measured run of a program: started in its own process group, watched
// until its figures are in, then ended with everything it started.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "processes.hpp"
#include "records.hpp"
#include "windows.hpp"

namespace startup_bench {

struct RunError {
    std::string message;
    bool fatal = false;  // something outlived the run and could not be ended
};

// What every run shares: the display watch and the processes that stay (the
// standing viewer), which are never counted, signalled or ended by a run.
struct RunContext {
    WindowWatch& watch;
    std::span<const pid_t> kept;
};

struct PageRunPlan {
    Launch launch;
    bool usage = false;  // measure the tree's memory and CPU time 3 s after the first page request
    bool close = false;  // then close the main window with Ctrl+W and time the end of the program
};

struct PageRun {
    std::int64_t started_ns = 0;
    std::int64_t request_ns = 0;           // the first request with a User-Agent: the web view's
    std::optional<std::int64_t> probe_ns;  // the first without one: the app's readiness probe
    // A launched viewer listening: its "listening=" record, or else the
    // moment its first start-up record was seen.
    std::optional<std::int64_t> listening_ns;
    std::optional<SeenWindow> first_window;  // the first window the program created
    std::optional<SeenWindow> main_window;   // the first window it mapped
    std::optional<TreeUsage> usage;
    std::optional<double> close_ms;             // Ctrl+W pressed to the program's end
    std::vector<std::string> left_after_close;  // the names of its descendants still running at that moment
};

// Starts the program and waits for the first page request `records` shows.
std::expected<PageRun, RunError> page_run(RunContext context, RecordFile& records, const PageRunPlan& plan);

// Milliseconds from the start of a viewer to its first answer with the
// marker, probed as the app probes, every half millisecond.
std::expected<double, RunError> readiness_run(RunContext context, const Launch& launch, std::uint16_t port);

// Milliseconds from the start of a program to its end.
std::expected<double, RunError> exit_run(RunContext context, const Launch& launch);

// A loopback port nothing listens on at the moment.
std::uint16_t free_port();

}  // namespace startup_bench
