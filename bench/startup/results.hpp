// Everything one benchmark run measured, by name, for the report.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "summary.hpp"

namespace startup_bench {

struct ProgramSize {
    std::string name;
    std::uintmax_t bytes = 0;
    std::uintmax_t stripped = 0;  // 0 when strip failed
};

struct Results {
    int rounds = 0;
    int launcher_runs = 0;
    std::string load_before;
    std::string load_after;

    // "<run>/<figure>" → one value per measured round (or launcher run).
    std::map<std::string, std::vector<double>> series;
    // "<run>" → names of processes still running below the app when it had ended → times seen.
    std::map<std::string, std::map<std::string, int>> left_after_close;
    std::vector<ProgramSize> sizes;
    std::vector<std::string> failures;

    const std::vector<double>& get(const std::string& key) const {
        static const std::vector<double> none;
        const auto found = series.find(key);
        return found == series.end() ? none : found->second;
    }
    std::optional<Spread> spread_of(const std::string& key) const { return spread(get(key)); }
    std::optional<double> median(const std::string& key) const {
        const auto figures = spread_of(key);
        return figures ? std::optional(figures->median) : std::nullopt;
    }
};

}  // namespace startup_bench
