// Starts the app and its peers side by side, in interleaved rounds, and prints
// what each costs as Markdown tables: the time from the start of a program to
// the first page request of its web view and to its window being mapped, its
// memory once loaded; the app with a viewer it launches itself and that
// viewer's own readiness; the app's close. Runs as the first process of its
// own PID and network namespaces, in a virtual display and in a scratch folder
// of its own (bench/startup-compare sets all that up).
//
//   startup-compare [--rounds N] [--browsers] [RUN...]
//
// --browsers adds surf and Chromium to each round; naming runs keeps just
// those ("orvane-desktop", "minimal window", "surf", "chromium --app",
// "launched fake viewer", "fake viewer alone", "launched stand-in viewer",
// "stand-in viewer alone").
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "processes.hpp"
#include "report.hpp"
#include "viewer/probe.hpp"
#include "windows.hpp"

namespace {

using namespace startup_bench;
using namespace std::chrono_literals;
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

constexpr std::int64_t SECOND_NS = 1'000'000'000;
constexpr std::int64_t START_TIMEOUT_NS = 30 * SECOND_NS;
constexpr std::int64_t USAGE_DELAY_NS = 3 * SECOND_NS;  // after the first page request
constexpr std::int64_t CLOSE_DELAY_NS = 1 * SECOND_NS;  // the same, before Ctrl+W
constexpr std::int64_t MAP_GRACE_NS = 2 * SECOND_NS;    // a window may map after the request
constexpr int WAIT_SLICE_MS = 50;                       // a wait ends sooner on news from the display
constexpr auto QUIET_AFTER_RUN = 500ms;  // for what the end of a big process tree leaves the system to do

const std::string SOURCE_DIR = STARTUP_BENCH_SOURCE_DIR;
const std::string DESKTOP = STARTUP_BENCH_DESKTOP;
const std::string FAKE_VIEWER = STARTUP_BENCH_FAKE_VIEWER;
const std::string STANDIN = SOURCE_DIR + "/standin/cli-runtime/dist/index.js";

// What a viewer's record file (NUL-terminated "kind=value" records, appended)
// shows: "listening=<ns>" and "request=<ns> <request line> ua=<User-Agent>".
// The app's readiness probe sends no User-Agent; a web view does.
struct ViewerRecords {
    std::optional<std::int64_t> listening, probe, request;
};

ViewerRecords read_records(const std::string& path) {
    const std::string text = read_file(path).value_or("");
    ViewerRecords seen;
    for (std::size_t begin = 0, end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
        const std::string_view record(text.data() + begin, end - begin);
        const auto moment = [&](std::size_t at) { return std::strtoll(text.c_str() + begin + at, nullptr, 10); };
        std::optional<std::int64_t>& first = record.ends_with(" ua=") ? seen.probe : seen.request;
        if (record.starts_with("listening=")) seen.listening = moment(10);
        if (record.starts_with("request=") && !first) first = moment(8);
    }
    return seen;
}

using Run = std::map<std::string, double>;  // a run's figures by name: ms from its start, MiB or a count

struct Plan {
    Launch launch;
    std::string records;           // the record file of the viewer that serves the page
    bool usage = false;            // measure memory and CPU time 3 s after the first page request
    bool close = false;            // then close the main window with Ctrl+W and time the end of the program
    std::uint16_t ready_port = 0;  // else: a viewer alone, probed on this port until it answers
};

class Benchmark {
public:
    Benchmark(WindowWatch& watch, std::string work, Results& results, bool browsers, std::vector<std::string> only)
        : watch_(watch), work_(std::move(work)), results_(results), browsers_(browsers), only_(std::move(only)) {}

    std::expected<void, std::string> run() {
        const std::uint16_t port = fresh_port();
        auto standing = Program::start(
            {{FAKE_VIEWER}, {{"FAKE_VIEWER_PORT", std::to_string(port)}, {"FAKE_VIEWER_RECORD", work_ + "/standing"}}});
        if (!standing) return std::unexpected("standing viewer: " + standing.error());
        kept_ = {standing->pid};
        for (int tries = 0; !orvane::probe_viewer(port); ++tries) {
            if (tries == 3000) return std::unexpected("the standing viewer does not answer");
            std::this_thread::sleep_for(1ms);
        }
        for (int round = 0; round <= results_.rounds; ++round) {
            if (auto done = run_round(round, port); !done) return done;
        }
        return {};
    }

private:
    // A loopback port no run has used: the network namespace is the benchmark's own.
    std::uint16_t fresh_port() { return next_port_++; }

    // One run: the program started, measured, ended with everything it left.
    std::expected<Run, std::string> measure(const Plan& plan, bool& fatal) {
        ::truncate(plan.records.c_str(), 0);  // viewers append: what earlier runs wrote goes
        watch_.forget();
        auto program = Program::start(plan.launch);
        if (!program) return std::unexpected(program.error());
        auto run = plan.ready_port ? readiness(*program, plan.ready_port) : watch_page(plan, *program);
        program->end();
        if (auto ended = end_strays(kept_, 5s); !ended) {
            fatal = true;
            return std::unexpected(ended.error());
        }
        if (!plan.ready_port) std::this_thread::sleep_for(QUIET_AFTER_RUN);
        return run;
    }

    std::expected<Run, std::string> watch_page(const Plan& plan, Program& program) {
        const std::int64_t start = program.started_ns;
        auto wait = [&] {
            pollfd sources[] = {{watch_.fd(), POLLIN, 0}, {program.exit_fd.get(), POLLIN, 0}};
            ::poll(sources, 2, WAIT_SLICE_MS);
            watch_.pump();
        };
        ViewerRecords seen;
        while (!(seen = read_records(plan.records)).request) {
            if (program.wait_exit(0ms)) return std::unexpected("ended before its first page request");
            if (now_ns() - start > START_TIMEOUT_NS) return std::unexpected("no page request within 30 s");
            wait();
        }
        // The window may map after the request; the usage is taken, and the
        // window closed, once the page has settled.
        const std::int64_t request = *seen.request;
        const std::int64_t settled = request + (plan.usage ? USAGE_DELAY_NS : plan.close ? CLOSE_DELAY_NS : 0);
        std::vector<SeenWindow> windows;
        std::optional<SeenWindow> main;  // the first window mapped
        for (;; wait()) {
            if (program.wait_exit(0ms)) return std::unexpected("ended after its first page request");
            windows = watch_.owned_by(program.pid);
            for (const SeenWindow& window : windows) {
                if (window.mapped_ns && (!main || *window.mapped_ns < *main->mapped_ns)) main = window;
            }
            const std::int64_t now = now_ns();
            if (now >= settled && (main || now >= request + MAP_GRACE_NS)) break;
        }

        Run run;
        auto stage = [&](const char* name, std::optional<std::int64_t> at) {
            if (at) run[name] = ms_between(start, *at);
        };
        stage("request", request);
        stage("probe", seen.probe);
        stage("listening", seen.listening);
        stage("toolkit", windows.empty() ? std::nullopt : std::optional(windows.front().created_ns));
        stage("created", main ? std::optional(main->created_ns) : std::nullopt);
        stage("mapped", main ? main->mapped_ns : std::nullopt);
        if (seen.listening && seen.probe) run["probe after listening"] = ms_between(*seen.listening, *seen.probe);
        if (plan.usage) run.merge(usage(kept_));
        if (plan.close) {
            if (!main) return std::unexpected("no mapped window to close");
            const std::int64_t pressed = watch_.press_ctrl_w(main->id);
            const auto ended = program.wait_exit(5s);
            if (!ended) return std::unexpected("still running 5 s after Ctrl+W");
            run["close"] = ms_between(pressed, *ended);
            for (pid_t pid : others(kept_)) ++run["left/" + command_name(pid)];
        }
        return run;
    }

    // Milliseconds from the start of a viewer to its first answer with the
    // marker, probed as the app probes, every half millisecond.
    static std::expected<Run, std::string> readiness(Program& program, std::uint16_t port) {
        while (now_ns() - program.started_ns < START_TIMEOUT_NS) {
            if (orvane::probe_viewer(port)) return Run{{"ready", ms_between(program.started_ns, now_ns())}};
            if (program.wait_exit(0ms)) return std::unexpected("ended before it answered");
            std::this_thread::sleep_for(500us);
        }
        return std::unexpected("did not answer within 30 s");
    }

    // Keeps a measured run's figures and reports the run.
    void settle(const std::string& key, int round, const std::expected<Run, std::string>& run) {
        if (!run) {
            results_.failures.push_back(key + ", round " + std::to_string(round) + ": " + run.error());
            std::fprintf(stderr, "FAILED %s\n", results_.failures.back().c_str());
            return;
        }
        std::fprintf(stderr, "round %d%s %-26s", round, round == 0 ? " (warm-up)" : "", key.c_str());
        for (const auto& [name, value] : *run) {
            if (round > 0) results_.series[key + "/" + name].push_back(value);
            if (name == "request" || name == "ready" || name == "pss" || name == "close") {
                std::fprintf(stderr, " %s %.1f", name.c_str(), value);
            }
        }
        std::fputc('\n', stderr);
    }

    std::expected<void, std::string> run_round(int round, std::uint16_t standing_port) {
        const std::string url = "http://127.0.0.1:" + std::to_string(standing_port) + "/";
        const std::string profile = work_ + "/chromium-profile";
        const std::string standing = work_ + "/standing";
        // The app on `port`, reusing the viewer there or launching the one `viewer` names.
        auto app = [&](std::uint16_t port, const Environment& viewer) {
            Environment environment = {{"ORVANE_VIEWER_PORT", std::to_string(port)},
                                       {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
                                       {"ORVANE_DESKTOP_CLI", std::nullopt}};
            environment.insert(environment.end(), viewer.begin(), viewer.end());
            return Launch{{DESKTOP}, environment};
        };
        const Environment recorded_node = {
            {"NODE_OPTIONS", "--require " + SOURCE_DIR + "/bench/startup/record-requests.cjs"},
            {"ORVANE_BENCH_RECORD", work_ + "/stand-in"}};
        Environment launch_standin = recorded_node;
        launch_standin.emplace_back("ORVANE_DESKTOP_NODE_ENTRY", STANDIN);
        const std::uint16_t alone = fresh_port();
        auto viewer_alone = [&](std::vector<std::string> argv, const Environment& environment) {
            argv.insert(argv.end(), {"viewer", "--port", std::to_string(alone), "--no-open"});
            return Plan{{argv, environment}, "", false, false, alone};
        };
        std::filesystem::remove_all(profile);
        const std::vector<std::pair<std::string, Plan>> steps = {
            {"orvane-desktop", {app(standing_port, {}), standing, true}},
            {"minimal window", {{{STARTUP_BENCH_MINIMAL_WINDOW, url}}, standing, true}},
            {"surf", {{{"surf", url}}, standing, true}},
            {"chromium --app",
             {{{"chromium", "--no-sandbox", "--user-data-dir=" + profile, "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-default-apps", "--password-store=basic", "--window-size=1280,820",
                // Nothing but loopback, even where the network namespace is missing.
                "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                "--app=" + url},
               {{"XDG_CACHE_HOME", profile + "/cache"}}},
              standing,
              true}},
            {"launched fake viewer",
             {app(fresh_port(), {{"ORVANE_DESKTOP_CLI", FAKE_VIEWER}, {"FAKE_VIEWER_RECORD", work_ + "/launched"}}),
              work_ + "/launched", false, true}},
            {"fake viewer alone", viewer_alone({FAKE_VIEWER}, {})},
            {"launched stand-in viewer", {app(fresh_port(), launch_standin), work_ + "/stand-in", false, true}},
            {"stand-in viewer alone", viewer_alone({"node", STANDIN}, recorded_node)},
        };
        Run app_run;  // this round's, for the run-by-run ratios
        for (const auto& [key, plan] : steps) {
            const bool browser = key == "surf" || key == "chromium --app";
            if (only_.empty() ? browser && !browsers_ : std::ranges::find(only_, key) == only_.end()) continue;
            bool fatal = false;
            const auto run = measure(plan, fatal);
            settle(key, round, run);
            if (fatal) return std::unexpected(results_.failures.back());
            if (run && key == "orvane-desktop") app_run = *run;
            if (!run || key != "minimal window" || round == 0) continue;
            for (const std::string figure : {"request", "pss", "cpu"}) {
                const double ratio = app_run.contains(figure) ? app_run[figure] / run->at(figure) : 0;
                if (ratio > 0) results_.series["ratio/" + figure].push_back((ratio - 1) * 100);
            }
        }
        return {};
    }

    WindowWatch& watch_;
    std::string work_;
    Results& results_;
    bool browsers_;
    std::vector<std::string> only_;
    std::vector<pid_t> kept_;  // the standing viewer, never counted, signalled or ended by a run
    std::uint16_t next_port_ = 20000;
};

}  // namespace

int main(int argc, char** argv) {
    Results results;
    results.rounds = 9;  // measured, after one round of warm-up
    std::vector<std::string> only;
    bool browsers = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) >= 1) {
            results.rounds = std::atoi(argv[++i]);
        } else if (option == "--browsers") {
            browsers = true;
        } else if (!option.starts_with("-")) {
            only.emplace_back(option);
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--browsers] [RUN...]\n", argv[0]);
            return 2;
        }
    }
    // It counts, and ends, every process but itself: right only in a PID namespace of its own.
    if (::getpid() != 1) {
        std::fprintf(stderr, "startup-compare: not the first process of a PID namespace; run bench/startup-compare\n");
        return 1;
    }
    auto watch = WindowWatch::open();
    if (!watch) {
        std::fprintf(stderr, "startup-compare: %s (run it inside scripts/with-display)\n", watch.error().c_str());
        return 1;
    }
    const auto done = Benchmark(*watch, std::filesystem::current_path(), results, browsers, only).run();
    if (!done) {
        std::fprintf(stderr, "startup-compare: %s\n", done.error().c_str());
        return 1;
    }
    std::fputs(report(results).c_str(), stdout);
    return 0;  // whatever still runs in the namespace ends with its first process
}
