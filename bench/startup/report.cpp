#include "report.hpp"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace startup_bench {
namespace {

constexpr double POLL_INTERVAL_MS = 120;  // the app's wait between readiness probes
constexpr double A_FEW_MS = 5;
constexpr double CLOSE_LIMIT_MS = 100;

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    std::va_list arguments;
    va_start(arguments, pattern);
    std::vector<char> text(512);
    const int needed = std::vsnprintf(text.data(), text.size(), pattern, arguments);
    va_end(arguments);
    if (needed < 0) return {};
    if (static_cast<std::size_t>(needed) >= text.size()) {
        text.resize(static_cast<std::size_t>(needed) + 1);
        va_start(arguments, pattern);
        std::vsnprintf(text.data(), text.size(), pattern, arguments);
        va_end(arguments);
    }
    return text.data();
}

std::string percent(double value, double reference) {
    const double change = (value / reference - 1) * 100;
    std::string text = change >= 0 ? "+" : "";
    text += number(change, 1);
    text += " %";
    return text;
}

// The ratios of two series run by run; nothing when a failed run may have
// put them out of step.
std::optional<Spread> paired_ratios(const Results& results, const std::string& value_key,
                                    const std::string& reference_key) {
    const std::vector<double>& values = results.get(value_key);
    const std::vector<double>& references = results.get(reference_key);
    if (!results.failures.empty() || values.size() != references.size()) return std::nullopt;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (references[i] > 0) ratios.push_back(values[i] / references[i]);
    }
    return spread(std::move(ratios));
}

std::string verdict(bool met) { return met ? "**met**" : "**not met**"; }

std::string section(const std::string& title, const MarkdownTable& table) {
    return "### " + title + "\n\n" + table.text() + "\n";
}

const std::vector<std::pair<std::string, std::string>> PEERS = {
    {"orvane-desktop", "a. orvane-desktop (reusing a running viewer)"},
    {"minimal window", "b. minimal WebKitGTK window"},
    {"surf", "c. surf"},
    {"chromium --app", "d. Chromium --app"},
};
const std::vector<std::string> HEADER = {"Row", "Median", "Min", "Max", "Runs"};

std::string peer_tables(const Results& results) {
    MarkdownTable request(HEADER);
    MarkdownTable mapped(HEADER);
    MarkdownTable memory({"Row", "Median", "Min", "Max", "Runs", "Processes (median)"});
    MarkdownTable cpu(HEADER);
    for (const auto& [key, label] : PEERS) {
        request.add_spread({label}, results.get(key + "/request"), 1);
        mapped.add_spread({label}, results.get(key + "/mapped"), 1);
        memory.add_spread({label}, results.get(key + "/pss"), 1, {number(results.median(key + "/processes"), 0)});
        cpu.add_spread({label}, results.get(key + "/cpu"), 0);
    }
    return section("Start to the first page request (ms)", request) +
           section("Start to the window mapped (ms)", mapped) +
           section("Total PSS of the program and its descendants, 3 s after the first page request (MiB)", memory) +
           section("CPU time (user + system) of the program and its descendants by then (ms)", cpu);
}

std::string launched_tables(const Results& results) {
    MarkdownTable launched(HEADER);
    launched.add_spread({"e. fake viewer alone: start → answers the probe"}, results.get("fake viewer alone"), 2);
    launched.add_spread({"e. orvane-desktop launching the fake viewer: start → first page request"},
                        results.get("launched fake viewer/request"), 1);
    launched.add_spread({"e. … the launched fake viewer listens → the app's successful probe"},
                        results.get("launched fake viewer/probe after listening"), 1);
    launched.add_spread({"e. stand-in viewer (Node) alone: start → answers the probe"},
                        results.get("stand-in viewer alone"), 1);
    launched.add_spread({"e. orvane-desktop launching the stand-in: start → first page request"},
                        results.get("launched stand-in viewer/request"), 1);
    launched.add_spread({"e. … the launched stand-in listens → the app's successful probe"},
                        results.get("launched stand-in viewer/probe after listening"), 1);

    const std::vector<std::pair<std::string, std::string>> stages = {
        {"toolkit", "first X window (GDK has opened the display)"},
        {"listening", "the launched viewer listens"},
        {"probe", "the successful readiness probe reaches the viewer"},
        {"created", "main window created (web view built, load started)"},
        {"mapped", "main window mapped"},
        {"request", "first page request from the web view"},
    };
    const std::vector<std::string> runs = {"minimal window", "orvane-desktop", "launched fake viewer",
                                           "launched stand-in viewer"};
    MarkdownTable breakdown({"Start → …, median (min–max)", "minimal window", "orvane-desktop, running viewer",
                             "orvane-desktop, launched fake viewer", "orvane-desktop, launched stand-in"});
    for (const auto& [stage, label] : stages) {
        std::vector<std::string> row{label};
        for (const std::string& run : runs) {
            const auto figures = results.spread_of(run + "/stage/" + stage);
            row.push_back(figures ? number(figures->median, 1) + " (" + number(figures->min, 1) + "–" +
                                        number(figures->max, 1) + ")"
                                  : "–");
        }
        breakdown.add(std::move(row));
    }
    return section("With a viewer the app launches (ms)", launched) +
           section("Where the start goes (ms from the start of the program)", breakdown);
}

std::string close_table(const Results& results) {
    MarkdownTable close(HEADER);
    close.add_spread({"f. Ctrl+W → app ended (launched fake viewer, ends at once on SIGTERM)"},
                     results.get("launched fake viewer/close"), 1);
    close.add_spread({"f. Ctrl+W → app ended (launched stand-in viewer)"},
                     results.get("launched stand-in viewer/close"), 1);
    std::string text = section("Close to exit (ms)", close);
    for (const auto& [run, names] : results.left_after_close) {
        std::string seen;
        for (const auto& [name, times] : names)
            seen += (seen.empty() ? "" : ", ") + name + " ×" + std::to_string(times);
        text += "Still running below the app when it had ended (" + run + "): " + seen + ".\n\n";
    }
    return text;
}

std::string launcher_table(const Results& results) {
    MarkdownTable cli(HEADER);
    cli.add_spread({"g. `orvane-cli --version` (the staged bundle)"}, results.get("cli/launcher"), 2);
    cli.add_spread({"g. `orvane-sidecar index.js --version` (the bundle's runtime, direct)"},
                   results.get("cli/sidecar direct"), 2);
    cli.add_spread({"g. `node index.js --version` (direct)"}, results.get("cli/node direct"), 2);
    cli.add_spread({"g. paired difference: orvane-cli − sidecar direct"}, results.get("cli/overhead"), 2);
    cli.add_spread({"g. paired difference: orvane-cli − node direct"}, results.get("cli/overhead node"), 2);
    cli.add_spread({"g. orvane-cli whose runtime is a no-op program (`true`)"}, results.get("cli/stub launcher"), 3);
    cli.add_spread({"g. that no-op program, direct"}, results.get("cli/stub direct"), 3);
    cli.add_spread({"g. paired difference: the launcher's own cost"}, results.get("cli/stub overhead"), 3);
    return section(format("Launcher against a direct start (ms, %d interleaved runs each)", results.launcher_runs),
                   cli);
}

std::string size_table(const Results& results) {
    MarkdownTable sizes({"h. Program", "Size (KiB)", "Stripped (KiB)"});
    for (const ProgramSize& size : results.sizes) {
        sizes.add({size.name, number(static_cast<double>(size.bytes) / 1024, 1),
                   size.stripped > 0 ? number(static_cast<double>(size.stripped) / 1024, 1) : "–"});
    }
    return section("Program sizes", sizes);
}

std::string targets(const Results& results) {
    std::string text = "### Targets\n\n";
    for (const auto& [figure, what] :
         {std::pair<std::string, std::string>{"/request", "time to the first page request"},
          {"/pss", "memory (PSS)"},
          {"/cpu", "CPU time (not a target; less hurt by other load than wall time)"}}) {
        const auto app = results.median("orvane-desktop" + figure);
        const auto minimal = results.median("minimal window" + figure);
        if (!app || !minimal || *minimal == 0) continue;
        const bool target = figure != "/cpu";
        text += format("- %s: orvane-desktop %s against the minimal window (medians)%s%s", what.c_str(),
                       percent(*app, *minimal).c_str(), target ? ", target ≤ +5 %: " : "",
                       target ? verdict(*app <= *minimal * 1.05).c_str() : "");
        if (const auto paired = paired_ratios(results, "orvane-desktop" + figure, "minimal window" + figure)) {
            text += format(
                "; run by run (each app run against the minimal window's run right after it): median %s, "
                "from %s to %s",
                percent(paired->median, 1).c_str(), percent(paired->min, 1).c_str(), percent(paired->max, 1).c_str());
        }
        text += "\n";
    }
    for (const auto& [run, alone] : {std::pair<std::string, std::string>{"launched fake viewer", "fake viewer alone"},
                                     {"launched stand-in viewer", "stand-in viewer alone"}}) {
        if (const auto wait = results.spread_of(run + "/probe after listening")) {
            text += format(
                "- %s: the app's successful probe comes %.1f ms (median; max %.1f) after the viewer listens "
                "(target: never more than %.0f ms poll interval + a few): %s\n",
                run.c_str(), wait->median, wait->max, POLL_INTERVAL_MS,
                verdict(wait->max <= POLL_INTERVAL_MS + A_FEW_MS).c_str());
        }
        const auto launched = results.median(run + "/request");
        const auto reused = results.median("orvane-desktop/request");
        const auto ready = results.median(alone);
        if (launched && reused && ready) {
            text += format(
                "  end to end: start → first page request %.1f ms = running viewer %.1f + viewer alone %.1f "
                "+ %.1f ms (medians)\n",
                *launched, *reused, *ready, *launched - *reused - *ready);
        }
    }
    if (const auto close = results.spread_of("launched fake viewer/close")) {
        text += format("- close to exit: median %.1f ms, max %.1f ms (target: every close < %.0f ms): %s\n",
                       close->median, close->max, CLOSE_LIMIT_MS, verdict(close->max < CLOSE_LIMIT_MS).c_str());
    }
    const auto own = results.median("cli/stub overhead");
    const auto paired = results.median("cli/overhead");
    const auto direct = results.median("cli/sidecar direct");
    if (own && paired && direct) {
        text += format(
            "- launcher: its own cost %.3f ms = %s of the direct start's %.2f ms (target ≤ 1 %%): %s; "
            "whole-run paired difference %.2f ms (%s)\n",
            *own, percent(*direct + *own, *direct).c_str(), *direct, verdict(*own <= *direct * 0.01).c_str(), *paired,
            percent(*direct + *paired, *direct).c_str());
    }
    if (!results.failures.empty()) {
        text += "\nFailed runs (left out of the figures):\n";
        for (const std::string& failure : results.failures) text += "- " + failure + "\n";
    }
    return text;
}

}  // namespace

std::string report(const Results& results) {
    return format(
               "## Startup comparison\n\nRounds: 1 warm-up + %d measured, interleaved. Load average %s at the start, "
               "%s at the end.\n\n",
               results.rounds, results.load_before.c_str(), results.load_after.c_str()) +
           peer_tables(results) + launched_tables(results) + close_table(results) + launcher_table(results) +
           size_table(results) + targets(results);
}

}  // namespace startup_bench
