/*
 * Starts a program, watches it until its figures are in, and ends it together with whatever it
 * left running. Once the start has succeeded, each kind of run passes its outcome through the same
 * teardown, after a failed measurement as well as a good one. A page run is a polling loop over
 * three sources: the viewer's records give the listening, probe and request moments, the display
 * watch gives the windows, and the process tells when it has ended. Moments are kept in
 * nanoseconds, while durations are returned in milliseconds.
 */
#include "runs.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <thread>

#include "clock.hpp"
#include "sys/unique_fd.hpp"
#include "viewer/probe.hpp"

namespace startup_bench {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t SECOND_NS = 1'000'000'000;
constexpr std::int64_t START_TIMEOUT_NS = 30 * SECOND_NS;
constexpr std::int64_t USAGE_DELAY_NS = 3 * SECOND_NS;  // after the first page request
constexpr std::int64_t CLOSE_DELAY_NS = 1 * SECOND_NS;  // the same, before Ctrl+W
constexpr std::int64_t MAP_GRACE_NS = 2 * SECOND_NS;    // a window may map after the request
constexpr int WAIT_SLICE_MS = 50;                       // a wait ends sooner on news
constexpr auto CLOSE_TIMEOUT = 5s;
constexpr auto TEARDOWN_TIMEOUT = 5s;
constexpr auto QUIET_AFTER_RUN = 500ms;

// Ends the program, then whatever it left; a survivor stops the benchmark.
std::optional<RunError> tear_down(RunContext context, Program& program) {
    program.end();
    if (auto ended = end_strays(context.kept, TEARDOWN_TIMEOUT); !ended) return RunError{ended.error(), true};
    return std::nullopt;
}

// Passes the measured result on only if the teardown worked. A teardown failure replaces even a
// good figure and is fatal, because a survivor would disturb the runs that follow.
template <typename T>
std::expected<T, RunError> finish(RunContext context, Program& program, std::expected<T, RunError> result) {
    if (auto failure = tear_down(context, program)) return std::unexpected(*std::move(failure));
    return result;
}

// Picks by mapping time, not by list order: of two windows mapped at 900 and 400, the second wins.
// Windows not mapped yet are skipped, and equal times keep the earlier entry.
std::optional<SeenWindow> first_mapped(const std::vector<SeenWindow>& windows) {
    std::optional<SeenWindow> first;
    for (const SeenWindow& window : windows) {
        if (window.mapped_ns && (!first || *window.mapped_ns < *first->mapped_ns)) first = window;
    }
    return first;
}

// Sleeps until the display, the record file or the program has news, or for
// `timeout_ms` at most, then takes in what the display brought.
void wait_for_news(RunContext context, const RecordFile& records, const Program& program, int timeout_ms) {
    // The result of poll is ignored: after a timeout or an interruption the display is pumped all
    // the same, and the callers' loops check their conditions again.
    std::array<pollfd, 3> sources{
        {{context.watch.fd(), POLLIN, 0}, {records.fd(), POLLIN, 0}, {program.exit_fd(), POLLIN, 0}}};
    ::poll(sources.data(), sources.size(), timeout_ms);
    context.watch.pump();
}

// The first probe and the first page request win, told apart by an empty User-Agent. `request`
// belongs to the caller, so it keeps its value from one call to the next.
void take_records(RecordFile& records, PageRun& run, std::optional<std::int64_t>& request) {
    for (const Record& record : records.take_new()) {
        if (record.kind == "listening") {
            run.listening_ns = parse_moment(record.value);
        } else if (record.kind == "request") {
            const std::optional<Request> seen = parse_request(record.value);
            if (!seen) continue;
            if (seen->user_agent.empty()) {
                if (!run.probe_ns) run.probe_ns = seen->at_ns;
            } else if (!request) {
                request = seen->at_ns;
            }
        } else if (!run.listening_ns) {
            // An estimate, taken when the record is read. A later "listening" record overwrites
            // it, while this branch fills only an empty field.
            run.listening_ns = now_ns();  // the fake viewer's start-up records
        }
    }
}

std::expected<PageRun, RunError> watch_page(RunContext context, RecordFile& records, const PageRunPlan& plan,
                                            Program& program) {
    PageRun run;
    run.started_ns = program.started_ns();
    std::optional<std::int64_t> request;
    for (;;) {
        // Records are read before the exit check, so a request written just before the program
        // ended still counts, and the error then names the right phase.
        take_records(records, run, request);
        if (request) break;
        if (program.wait_exit(0ms)) return std::unexpected(RunError{"ended before its first page request"});
        if (now_ns() - run.started_ns > START_TIMEOUT_NS)
            return std::unexpected(RunError{"no page request within 30 s"});
        wait_for_news(context, records, program, WAIT_SLICE_MS);
    }
    run.request_ns = *request;

    // The window may map after the request; the usage is taken, and the
    // window closed, once the page has settled.
    const std::int64_t settle = plan.usage ? USAGE_DELAY_NS : plan.close ? CLOSE_DELAY_NS : 0;
    for (;;) {
        take_records(records, run, request);  // later requests: read, so that they wake no one
        if (program.wait_exit(0ms)) return std::unexpected(RunError{"ended after its first page request"});
        const std::int64_t now = now_ns();
        const bool mapped = first_mapped(context.watch.owned_by(program.pid())).has_value();
        // The settling time must be over, and a window must be mapped or the grace used up. With a
        // request at 1.2 s, a usage run goes on at 4.2 s at the earliest; a run that only closes
        // goes on at 2.2 s, or at about 3.2 s if no window maps.
        if (now >= run.request_ns + settle && (mapped || now >= run.request_ns + MAP_GRACE_NS)) break;
        wait_for_news(context, records, program, WAIT_SLICE_MS);
    }
    // Taken before Ctrl+W, while the processes are still there to measure.
    if (plan.usage) run.usage = descendants_usage(context.kept);
    const std::vector<SeenWindow> windows = context.watch.owned_by(program.pid());
    if (!windows.empty()) run.first_window = windows.front();
    run.main_window = first_mapped(windows);

    if (plan.close) {
        if (!run.main_window) return std::unexpected(RunError{"no mapped window to close"});
        const auto pressed = context.watch.press_ctrl_w(run.main_window->id);
        if (!pressed) return std::unexpected(RunError{pressed.error()});
        const std::optional<std::int64_t> ended = program.wait_exit(CLOSE_TIMEOUT);
        if (!ended) return std::unexpected(RunError{"still running 5 s after Ctrl+W"});
        run.close_ms = ms_between(*pressed, *ended);
        // Has to happen here: finish ends the strays next, and then there would be nothing left to
        // name.
        for (pid_t pid : descendants(context.kept)) run.left_after_close.push_back(command_name(pid));
    }
    return run;
}

}  // namespace

std::expected<PageRun, RunError> page_run(RunContext context, RecordFile& records, const PageRunPlan& plan) {
    (void)records.take_new();  // what earlier runs left there
    // Old records and windows are dropped before the start, since doing it later could throw away
    // news of the new program.
    context.watch.forget();
    auto program = Program::start(plan.launch);
    if (!program) return std::unexpected(RunError{program.error()});
    // watch_page is evaluated as an argument, so it has returned before finish begins to end the
    // program.
    auto run = finish(context, *program, watch_page(context, records, plan, *program));
    // What the end of a big process tree leaves to the system (the X server,
    // the kernel) is done before the next program starts.
    std::this_thread::sleep_for(QUIET_AFTER_RUN);
    return run;
}

std::expected<double, RunError> readiness_run(RunContext context, const Launch& launch, std::uint16_t port) {
    auto program = Program::start(launch);
    if (!program) return std::unexpected(RunError{program.error()});
    // Holds the timeout failure until an answer or an early exit replaces it.
    std::expected<double, RunError> result = std::unexpected(RunError{"did not answer within 30 s"});
    while (now_ns() - program->started_ns() < START_TIMEOUT_NS) {
        if (orvane::probe_viewer(port)) {
            result = ms_between(program->started_ns(), now_ns());
            break;
        }
        if (program->wait_exit(0ms)) {
            result = std::unexpected(RunError{"ended before it answered"});
            break;
        }
        std::this_thread::sleep_for(500us);
    }
    return finish(context, *program, std::move(result));
}

std::expected<double, RunError> exit_run(RunContext context, const Launch& launch) {
    auto program = Program::start(launch);
    if (!program) return std::unexpected(RunError{program.error()});
    const std::optional<std::int64_t> ended = program->wait_exit(30s);
    // A program that outlasts the wait keeps this error, and finish then ends it.
    std::expected<double, RunError> result = std::unexpected(RunError{"still running after 30 s"});
    if (ended) result = ms_between(program->started_ns(), *ended);
    return finish(context, *program, std::move(result));
}

std::uint16_t free_port() {
    const orvane::sys::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in `address` is still 0, which asks the system to choose a free one; getsockname
    // then writes the choice back. A failure at any step returns 0, meaning no port.
    if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

}  // namespace startup_bench
