// Starts the app and its peers side by side, in interleaved rounds, and prints
// what each costs as Markdown tables: the time from the start of a program to
// the first page request of its web view and to its window being mapped, its
// memory once loaded; the app with a viewer it launches itself and that
// viewer's own readiness; the app's close; the launcher against a direct start;
// the programs' stripped sizes. Meant to run inside scripts/with-display, in a
// network namespace of its own (bench/startup-compare does both).
//
//   startup-compare [--rounds N] [--launcher-runs N] [--only RUN[,RUN...]]
//
// --only keeps just the named runs of each round ("orvane-desktop", "minimal
// window", "surf", "chromium --app", "launched fake viewer", "fake viewer
// alone", "launched stand-in viewer", "stand-in viewer alone");
// --launcher-runs 0 leaves the launcher out.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clock.hpp"
#include "files.hpp"
#include "report.hpp"
#include "results.hpp"
#include "runs.hpp"
#include "viewer/probe.hpp"

namespace {

using namespace startup_bench;
namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Options {
    int rounds = 9;  // measured, after one round of warm-up
    int launcher_runs = 100;
    std::vector<std::string> only;  // empty: every run
};

struct Paths {
    std::string desktop = STARTUP_BENCH_DESKTOP;
    std::string minimal_window = STARTUP_BENCH_MINIMAL_WINDOW;
    std::string fake_viewer = STARTUP_BENCH_FAKE_VIEWER;
    std::string bundle = STARTUP_BENCH_BUNDLE;
    std::string standin = std::string(STARTUP_BENCH_SOURCE_DIR) + "/standin/cli-runtime/dist/index.js";
    std::string request_recorder = std::string(STARTUP_BENCH_SOURCE_DIR) + "/bench/startup/record-requests.cjs";
};

// A scratch folder for the logs, records, browser profiles and copies, removed at the end.
class WorkDir {
public:
    WorkDir() {
        std::string pattern = (fs::temp_directory_path() / "startup-compare-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~WorkDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    std::string operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

// The three load averages of /proc/loadavg.
std::string load_average() {
    const std::string text = read_file("/proc/loadavg").value_or("");
    std::size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field) end = text.find(' ', end + 1);
    return text.substr(0, end);
}

std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> items;
    for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1)) {
        items.emplace_back(text.substr(0, comma));
    }
    items.emplace_back(text);
    return items;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return std::nullopt;
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        const int count = std::atoi(argv[i + 1]);
        if (name == "--rounds" && count >= 1) {
            options.rounds = count;
        } else if (name == "--launcher-runs" && (count >= 1 || value == "0")) {
            options.launcher_runs = count;
        } else if (name == "--only") {
            options.only = split_list(value);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

std::vector<std::string> chromium_arguments(const std::string& profile, const std::string& url) {
    return {"chromium", "--no-sandbox", "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-default-apps",
            "--password-store=basic", "--window-size=1280,820",
            // Nothing but loopback, even where the network namespace is missing.
            "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1", "--app=" + url};
}

// A bundle laid out like the real one whose runtime is `true`: what orvane-cli
// costs by itself, without Node's start-up and its noise. The answer is the
// bundle's Contents folder.
std::expected<fs::path, std::string> stage_stub_bundle(const std::string& bundle, const std::string& at) {
    const fs::path macos = fs::path(at) / "Contents/MacOS";
    const fs::path resources = fs::path(at) / "Contents/Resources";
    for (const fs::path& folder : {macos, resources / "cli-runtime/dist", resources / "pglite"}) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return std::unexpected("cannot make " + folder.string() + ": " + error.message());
    }
    const auto launcher = read_file(bundle + "/Contents/MacOS/orvane-cli");
    const auto no_op = read_file("/bin/true");
    const bool staged = launcher && no_op && write_file(macos / "orvane-cli", *launcher, 0755) &&
                        write_file(macos / "orvane-sidecar", *no_op, 0755) &&
                        write_file(resources / "cli-runtime/dist/index.js", "", 0644);
    if (!staged) return std::unexpected("cannot stage the stub bundle in " + at);
    return fs::path(at) / "Contents";
}

// The per-stage moments of a run, in milliseconds from its start.
void add_stages(Results& results, const std::string& key, const PageRun& run) {
    auto add = [&](const std::string& stage, std::optional<std::int64_t> at) {
        if (at) results.series[key + "/stage/" + stage].push_back(ms_between(run.started_ns, *at));
    };
    add("toolkit", run.first_window ? std::optional(run.first_window->created_ns) : std::nullopt);
    add("listening", run.listening_ns);
    add("probe", run.probe_ns);
    add("created", run.main_window ? std::optional(run.main_window->created_ns) : std::nullopt);
    add("mapped", run.main_window ? run.main_window->mapped_ns : std::nullopt);
    add("request", run.request_ns);
}

void keep_page_run(Results& results, const std::string& key, const PageRun& run) {
    auto& series = results.series;
    series[key + "/request"].push_back(ms_between(run.started_ns, run.request_ns));
    if (run.main_window && run.main_window->mapped_ns) {
        series[key + "/mapped"].push_back(ms_between(run.started_ns, *run.main_window->mapped_ns));
    }
    if (run.usage) {
        series[key + "/pss"].push_back(run.usage->pss_mib);
        series[key + "/cpu"].push_back(run.usage->cpu_ms);
        series[key + "/processes"].push_back(run.usage->processes);
    }
    if (run.close_ms) series[key + "/close"].push_back(*run.close_ms);
    if (run.listening_ns && run.probe_ns) {
        series[key + "/probe after listening"].push_back(ms_between(*run.listening_ns, *run.probe_ns));
    }
    for (const std::string& name : run.left_after_close) ++results.left_after_close[key][name];
    add_stages(results, key, run);
}

std::string describe(const PageRun& run) {
    std::string text = number(ms_between(run.started_ns, run.request_ns), 1) + " ms";
    if (run.usage) text += ", " + number(run.usage->pss_mib, 1) + " MiB PSS";
    if (run.close_ms) text += ", close " + number(*run.close_ms, 1) + " ms";
    return text;
}

class Benchmark {
public:
    Benchmark(Options options, WorkDir& work, WindowWatch& watch) : options_(options), work_(work), watch_(watch) {
        results_.rounds = options.rounds;
        results_.launcher_runs = options.launcher_runs;
    }

    std::expected<Results, std::string> run() {
        const std::uint16_t port = free_port();
        auto standing = Program::start({.argv = {paths_.fake_viewer},
                                        .environment = {{"FAKE_VIEWER_PORT", std::to_string(port)},
                                                        {"FAKE_VIEWER_RECORD", standing_records_.path()}},
                                        .log_path = work_ / "standing-viewer.log"});
        if (!standing) return std::unexpected("standing viewer: " + standing.error());
        kept_ = {standing->pid()};
        if (auto ready = wait_ready(port); !ready) return std::unexpected(ready.error());
        results_.load_before = load_average();
        std::fprintf(stderr, "standing fake viewer on port %u; load average %s\n", port, results_.load_before.c_str());

        for (int round = 0; round <= options_.rounds; ++round) {
            if (auto done = run_round(round, port); !done) return std::unexpected(done.error());
        }
        if (options_.launcher_runs > 0) {
            if (auto done = run_launcher(); !done) return std::unexpected(done.error());
        }
        measure_sizes();
        results_.load_after = load_average();
        return results_;
    }

private:
    RunContext context() { return {watch_, kept_}; }

    static std::expected<void, std::string> wait_ready(std::uint16_t port) {
        for (int tries = 0; tries < 3000; ++tries) {
            if (orvane::probe_viewer(port)) return {};
            ::usleep(1000);
        }
        return std::unexpected("the standing viewer does not answer");
    }

    // Keeps a measured run's outcome and reports it; an error when the
    // benchmark cannot go on.
    template <typename T>
    std::expected<void, std::string> settle(const std::string& key, int round,
                                            const std::expected<T, RunError>& outcome,
                                            const std::function<void(const T&)>& keep,
                                            const std::function<std::string(const T&)>& text) {
        const char* warm_up = round == 0 ? " (warm-up)" : "";
        if (outcome) {
            if (round > 0) keep(*outcome);
            std::fprintf(stderr, "round %d%s %-26s %s\n", round, warm_up, key.c_str(), text(*outcome).c_str());
            return {};
        }
        const std::string failure = key + ", round " + std::to_string(round) + ": " + outcome.error().message;
        std::fprintf(stderr, "FAILED %s\n", failure.c_str());
        results_.failures.push_back(failure);
        if (outcome.error().fatal) return std::unexpected(failure);
        return {};
    }

    std::expected<void, std::string> page(const std::string& key, int round, RecordFile& records,
                                          const PageRunPlan& plan) {
        return settle<PageRun>(
            key, round, page_run(context(), records, plan),
            [&](const PageRun& run) { keep_page_run(results_, key, run); }, describe);
    }

    std::expected<void, std::string> ready(const std::string& key, int round, const Launch& launch,
                                           std::uint16_t port) {
        return settle<double>(
            key, round, readiness_run(context(), launch, port),
            [&](const double& ms) { results_.series[key].push_back(ms); },
            [](const double& ms) { return number(ms, 2) + " ms"; });
    }

    std::expected<void, std::string> run_round(int round, std::uint16_t standing_port) {
        const std::string url = "http://127.0.0.1:" + std::to_string(standing_port) + "/";
        const std::string profile = work_ / ("chromium-profile-" + std::to_string(round));
        const Environment reuse = {{"ORVANE_VIEWER_PORT", std::to_string(standing_port)},
                                   {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
                                   {"ORVANE_DESKTOP_CLI", std::nullopt}};
        const Environment recorded_node = {{"NODE_OPTIONS", "--require " + paths_.request_recorder},
                                           {"ORVANE_BENCH_RECORD", standin_records_.path()}};
        const std::uint16_t fake_port = free_port();
        const Environment launch_fake = {{"ORVANE_VIEWER_PORT", std::to_string(fake_port)},
                                         {"ORVANE_DESKTOP_NODE_ENTRY", std::nullopt},
                                         {"ORVANE_DESKTOP_CLI", paths_.fake_viewer},
                                         {"FAKE_VIEWER_RECORD", launched_records_.path()}};
        const std::uint16_t standin_port = free_port();
        Environment launch_standin = recorded_node;
        launch_standin.insert(launch_standin.end(), {{"ORVANE_VIEWER_PORT", std::to_string(standin_port)},
                                                     {"ORVANE_DESKTOP_NODE_ENTRY", paths_.standin},
                                                     {"ORVANE_DESKTOP_CLI", std::nullopt}});
        const std::uint16_t alone_port = free_port();
        auto viewer_argv = [&](std::vector<std::string> program) {
            program.insert(program.end(), {"viewer", "--port", std::to_string(alone_port), "--no-open"});
            return program;
        };

        using Step = std::function<std::expected<void, std::string>(const std::string& key)>;
        const std::vector<std::pair<std::string, Step>> steps = {
            {"orvane-desktop",
             [&](const std::string& key) {
                 return page(key, round, standing_records_,
                             {.launch = {.argv = {paths_.desktop},
                                         .environment = reuse,
                                         .log_path = work_ / "orvane-desktop.log"},
                              .usage = true});
             }},
            {"minimal window",
             [&](const std::string& key) {
                 return page(
                     key, round, standing_records_,
                     {.launch = {.argv = {paths_.minimal_window, url}, .log_path = work_ / "minimal-window.log"},
                      .usage = true});
             }},
            {"surf",
             [&](const std::string& key) {
                 return page(key, round, standing_records_,
                             {.launch = {.argv = {"surf", url}, .log_path = work_ / "surf.log"}, .usage = true});
             }},
            {"chromium --app",
             [&](const std::string& key) {
                 auto done = page(key, round, standing_records_,
                                  {.launch = {.argv = chromium_arguments(profile, url),
                                              .environment = {{"XDG_CACHE_HOME", profile + "/cache"}},
                                              .log_path = work_ / "chromium.log"},
                                   .usage = true});
                 std::error_code ignored;
                 fs::remove_all(profile, ignored);
                 return done;
             }},
            {"launched fake viewer",
             [&](const std::string& key) {
                 return page(key, round, launched_records_,
                             {.launch = {.argv = {paths_.desktop},
                                         .environment = launch_fake,
                                         .log_path = work_ / "launched-fake.log"},
                              .close = true});
             }},
            {"fake viewer alone",
             [&](const std::string& key) {
                 return ready(key, round,
                              {.argv = viewer_argv({paths_.fake_viewer}), .log_path = work_ / "fake-alone.log"},
                              alone_port);
             }},
            {"launched stand-in viewer",
             [&](const std::string& key) {
                 return page(key, round, standin_records_,
                             {.launch = {.argv = {paths_.desktop},
                                         .environment = launch_standin,
                                         .log_path = work_ / "launched-standin.log"},
                              .close = true});
             }},
            {"stand-in viewer alone",
             [&](const std::string& key) {
                 return ready(key, round,
                              {.argv = viewer_argv({"node", paths_.standin}),
                               .environment = recorded_node,
                               .log_path = work_ / "standin-alone.log"},
                              alone_port);
             }},
        };
        for (const auto& [key, step] : steps) {
            if (!options_.only.empty() && std::ranges::find(options_.only, key) == options_.only.end()) continue;
            if (auto done = step(key); !done) return done;
        }
        return {};
    }

    // Each command's time from start to end, the commands interleaved run by run.
    std::expected<void, std::string> time_interleaved(
        const std::string& prefix, const std::vector<std::pair<std::string, std::vector<std::string>>>& commands,
        int runs) {
        constexpr int WARM_UP = 5;
        for (int run = 0; run < WARM_UP + runs; ++run) {
            for (const auto& [key, argv] : commands) {
                const auto outcome = exit_run(context(), {.argv = argv, .log_path = work_ / "launcher.log"});
                if (!outcome) return std::unexpected(key + ": " + outcome.error().message);
                if (run >= WARM_UP) results_.series[prefix + key].push_back(*outcome);
            }
        }
        return {};
    }

    void add_differences(const std::string& into, const std::string& from, const std::string& minus) {
        const auto& a = results_.series[from];
        const auto& b = results_.series[minus];
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) results_.series[into].push_back(a[i] - b[i]);
    }

    // orvane-cli --version against the same start without it; then the
    // launcher alone, in a bundle whose runtime does nothing.
    std::expected<void, std::string> run_launcher() {
        const std::string macos = paths_.bundle + "/Contents/MacOS";
        const std::string entry = paths_.bundle + "/Contents/Resources/cli-runtime/dist/index.js";
        auto whole = time_interleaved("cli/",
                                      {{"launcher", {macos + "/orvane-cli", "--version"}},
                                       {"sidecar direct", {macos + "/orvane-sidecar", entry, "--version"}},
                                       {"node direct", {"node", entry, "--version"}}},
                                      options_.launcher_runs);
        if (!whole) return whole;
        add_differences("cli/overhead", "cli/launcher", "cli/sidecar direct");
        add_differences("cli/overhead node", "cli/launcher", "cli/node direct");

        const auto stub = stage_stub_bundle(paths_.bundle, work_ / "Stub.app");
        if (!stub) return std::unexpected(stub.error());
        // The runtime gets the same arguments either way.
        const std::string stub_runtime = *stub / "MacOS/orvane-sidecar";
        const std::string stub_entry = *stub / "Resources/cli-runtime/dist/index.js";
        auto alone = time_interleaved("cli/",
                                      {{"stub launcher", {*stub / "MacOS/orvane-cli", "--version"}},
                                       {"stub direct", {stub_runtime, stub_entry, "--version"}}},
                                      options_.launcher_runs * 5);
        if (!alone) return alone;
        add_differences("cli/stub overhead", "cli/stub launcher", "cli/stub direct");
        std::fprintf(stderr, "launcher: %d interleaved runs each (%d with the no-op runtime)\n", options_.launcher_runs,
                     options_.launcher_runs * 5);
        return {};
    }

    void measure_sizes() {
        const std::vector<std::pair<std::string, std::string>> programs = {
            {"orvane-desktop", paths_.desktop},
            {"orvane-cli", paths_.bundle + "/Contents/MacOS/orvane-cli"},
            {"minimal window", paths_.minimal_window},
        };
        for (const auto& [name, path] : programs) {
            const std::string copy = work_ / (name + ".stripped");
            const auto stripped = exit_run(
                context(), {.argv = {"strip", "--strip-all", "-o", copy, path}, .log_path = work_ / "strip.log"});
            std::error_code error;
            ProgramSize size{.name = name, .bytes = fs::file_size(path, error), .stripped = 0};
            if (stripped) size.stripped = fs::file_size(copy, error);
            if (error) size.stripped = 0;
            results_.sizes.push_back(size);
        }
    }

    Options options_;
    Paths paths_;
    WorkDir& work_;
    WindowWatch& watch_;
    std::vector<pid_t> kept_;  // the standing viewer
    RecordFile standing_records_{work_ / "standing.record"};
    RecordFile launched_records_{work_ / "launched.record"};
    RecordFile standin_records_{work_ / "standin.record"};
    Results results_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--rounds N] [--launcher-runs N] [--only RUN[,RUN...]]\n", argv[0]);
        return 2;
    }
    if (auto reaper = become_subreaper(); !reaper) {
        std::fprintf(stderr, "startup-compare: %s\n", reaper.error().c_str());
        return 1;
    }
    auto watch = WindowWatch::open();
    if (!watch) {
        std::fprintf(stderr, "startup-compare: %s (run it inside scripts/with-display)\n", watch.error().c_str());
        return 1;
    }
    WorkDir work;
    if (!work.ok()) {
        std::fprintf(stderr, "startup-compare: cannot make a scratch folder\n");
        return 1;
    }
    const auto results = Benchmark(*options, work, *watch).run();
    (void)end_strays({}, std::chrono::seconds(5));  // the standing viewer, and anything a failure left
    if (!results) {
        std::fprintf(stderr, "startup-compare: %s\n", results.error().c_str());
        return 1;
    }
    std::fputs(report(*results).c_str(), stdout);
    return 0;
}
