/*
 * Turns the collected series into Markdown tables. Series are looked up by keys of the form
 * "run/figure", such as "surf/request", so the strings here must match those under which the
 * figures were stored. report() calls the sections in the order they are printed, and each one
 * appends to the shared text_. A series that is missing or empty shows as dashes, so a partial
 * benchmark still yields a complete report.
 */
#include "report.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <optional>

namespace startup_bench {
namespace {

struct Spread {
    double median = 0, min = 0, max = 0;
    std::size_t count = 0;
};

// Nothing for an empty series; the median of an even count is the mean of the middle two.
std::optional<Spread> spread(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::ranges::sort(values);
    const std::size_t n = values.size();
    // Both indices meet for an odd count: n = 5 gives 2 and 2, while n = 4 gives 1 and 2.
    return Spread{(values[(n - 1) / 2] + values[n / 2]) / 2, values.front(), values.back(), n};
}

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    std::va_list arguments, again;
    va_start(arguments, pattern);
    va_copy(again, arguments);
    // The first pass only measures. It uses up `arguments`, which is why the second pass needs the
    // copy. A negative result, an encoding error, is raised to 0 and so gives an empty text.
    std::string text(static_cast<std::size_t>(std::max(std::vsnprintf(nullptr, 0, pattern, arguments), 0)), '\0');
    // The size is one larger than the text because vsnprintf also writes a closing NUL, which
    // lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    va_end(arguments);
    return text;
}

// Each app run against the minimal window's run right after it.
const char* const RATIO = "a. against b., run by run (%)";

// Keeps a reference to the results, so they must outlive it; report() uses it only within its own
// call.
class Report {
public:
    explicit Report(const Results& results) : results_(results) {}

    std::optional<Spread> of(const std::string& key) const {
        const auto found = results_.series.find(key);
        return found == results_.series.end() ? std::nullopt : spread(found->second);
    }

    void table(const std::string& title, std::vector<std::string> columns = {"Row", "Median", "Min", "Max", "Runs"}) {
        text_ += "\n### " + title + "\n\n|";
        for (const std::string& column : columns) text_ += " " + column + " |";
        // The first column keeps the default alignment and the others are right-aligned. Five
        // columns give one "---" and four "---:" cells, and the count must match the header for
        // the table to render.
        text_ += "\n|---|";
        for (std::size_t i = 1; i < columns.size(); ++i) text_ += "---:|";
        text_ += "\n";
    }

    // A row: the label, the series' median (bold), min, max and count, then `more` cells.
    void row(const std::string& label, const std::string& key, int decimals, const std::string& more = "") {
        // Each "%.*f" takes its number of decimals from the int before the value, so `decimals` is
        // passed three times. The dashed form has as many cells as the filled one, which leaves
        // `more` to supply just the columns beyond the standard five.
        const auto s = of(key);
        text_ += "| " + label +
                 (s ? format(" | **%.*f** | %.*f | %.*f | %zu |", decimals, s->median, decimals, s->min, decimals,
                             s->max, s->count)
                    : " | – | – | – | 0 |") +
                 more + "\n";
    }

    void peers() {
        std::vector<std::pair<std::string, std::string>> runs = {
            {"orvane-desktop", "a. orvane-desktop (reusing a running viewer)"},
            {"minimal window", "b. minimal WebKitGTK window"}};
        // These two programs are optional: without a request series they are left out of all the
        // peer tables instead of showing as empty rows. The list is built once, so the tables
        // share one order.
        for (const auto& [key, label] : {std::pair{"surf", "c. surf"}, {"chromium --app", "d. Chromium --app"}}) {
            if (results_.series.contains(key + std::string("/request"))) runs.emplace_back(key, label);
        }
        table("Start to the first page request (ms)");
        for (const auto& [key, label] : runs) row(label, key + "/request", 1);
        row(RATIO, "ratio/request", 1);
        table("Start to the window mapped (ms)");
        for (const auto& [key, label] : runs) row(label, key + "/mapped", 1);
        table("Total PSS of the program and its descendants, 3 s after the first page request (MiB)",
              {"Row", "Median", "Min", "Max", "Runs", "Processes (median)"});
        for (const auto& [key, label] : runs) {
            const auto processes = of(key + "/processes");
            // The sixth cell, for the extra Processes column. The ratio row below has no such
            // count and passes a dash to keep the width.
            row(label, key + "/pss", 1, processes ? format(" %.0f |", processes->median) : " – |");
        }
        row(RATIO, "ratio/pss", 1, " – |");
        table("CPU time (user + system) of the program and its descendants by then (ms)");
        for (const auto& [key, label] : runs) row(label, key + "/cpu", 0);
        row(RATIO, "ratio/cpu", 1);
    }

    void launched() {
        table("With a viewer the app launches (ms)");
        row("e. fake viewer alone: start → answers the probe", "fake viewer alone/ready", 2);
        row("e. orvane-desktop launching the fake viewer: start → first page request", "launched fake viewer/request",
            1);
        row("e. … the launched fake viewer listens → the app's successful probe",
            "launched fake viewer/probe after listening", 1);
        row("e. stand-in viewer (Node) alone: start → answers the probe", "stand-in viewer alone/ready", 1);
        row("e. orvane-desktop launching the stand-in: start → first page request", "launched stand-in viewer/request",
            1);
        row("e. … the launched stand-in listens → the app's successful probe",
            "launched stand-in viewer/probe after listening", 1);

        table("Where the start goes (ms from the start of the program)",
              {"Start → …, median (min–max)", "minimal window", "orvane-desktop, running viewer",
               "orvane-desktop, launched fake viewer", "orvane-desktop, launched stand-in"});
        // Each pair holds the key's suffix and the label of its row. A stage that a run does not
        // have, such as "listening" for the minimal window, becomes a dash.
        for (const auto& [stage, label] : {std::pair{"toolkit", "first X window (GDK has opened the display)"},
                                           {"listening", "the launched viewer listens"},
                                           {"probe", "the successful readiness probe reaches the viewer"},
                                           {"created", "main window created (web view built, load started)"},
                                           {"mapped", "main window mapped"},
                                           {"request", "first page request from the web view"}}) {
            text_ += std::string("| ") + label + " |";
            // The order must follow the column titles above, since the cells are placed by
            // position alone.
            for (const char* run :
                 {"minimal window", "orvane-desktop", "launched fake viewer", "launched stand-in viewer"}) {
                const auto s = of(std::string(run) + "/" + stage);
                text_ += s ? format(" %.1f (%.1f–%.1f) |", s->median, s->min, s->max) : " – |";
            }
            text_ += "\n";
        }
    }

    void close() {
        table("Close to exit (ms)");
        row("f. Ctrl+W → app ended (launched fake viewer, ends at once on SIGTERM)", "launched fake viewer/close", 1);
        row("f. Ctrl+W → app ended (launched stand-in viewer)", "launched stand-in viewer/close", 1);
        for (const char* run : {"launched fake viewer", "launched stand-in viewer"}) {
            const std::string prefix = run + std::string("/left/");
            std::string seen;
            // The series are sorted by key, so those sharing the prefix lie next to each other.
            // The walk starts at the first key not below the prefix and stops at the first without
            // it.
            for (auto it = results_.series.lower_bound(prefix);
                 it != results_.series.end() && it->first.starts_with(prefix); ++it) {
                // The rest of the key is the name shown and the values are summed: a series
                // "…/left/node" holding 1 and 1 adds " node ×2".
                seen += format(" %s ×%.0f", it->first.substr(prefix.size()).c_str(),
                               std::accumulate(it->second.begin(), it->second.end(), 0.0));
            }
            if (!seen.empty())
                text_ += "\nStill running below the app when it had ended (" + std::string(run) + "):" + seen + "\n";
        }
    }

    void failures() {
        // The heading appears only when there are failures; with none, the loop below adds nothing
        // either.
        if (!results_.failures.empty()) text_ += "\n### Failed runs (left out of the figures)\n\n";
        for (const std::string& failure : results_.failures) text_ += "- " + failure + "\n";
    }

    const std::string& text() const { return text_; }

private:
    const Results& results_;
    std::string text_;
};

}  // namespace

std::string report(const Results& results) {
    Report report(results);
    report.peers();
    report.launched();
    report.close();
    report.failures();
    // The introduction is put in front at the end, as the sections have only collected their own
    // text.
    return format("## Startup comparison\n\nRounds: 1 warm-up + %d measured, interleaved.\n", results.rounds) +
           report.text();
}

}  // namespace startup_bench
