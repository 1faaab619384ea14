// The figures of a benchmark run as Markdown: one table per question, medians
// with min and max, then the runs that failed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace startup_bench {

struct Results {
    int rounds = 0;
    // "<run>/<figure>" → one value per measured round; "<run>/left/<name>": how many processes of that
    // name were still running when the app had ended; "ratio/<figure>": the app's run against the
    // minimal window's run right after it, in per cent more.
    std::map<std::string, std::vector<double>> series;
    std::vector<std::string> failures;
};

std::string report(const Results& results);

}  // namespace startup_bench
