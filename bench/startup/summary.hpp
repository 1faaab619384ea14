// Figures as the benchmark prints them: median, min and max of a series, in
// Markdown tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace startup_bench {

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
    std::size_t count = 0;
};

// Nothing for an empty series; the median of an even count is the mean of the middle two.
std::optional<Spread> spread(std::vector<double> values);

// "412.3" with `decimals` digits after the point, or "–" for nothing.
std::string number(std::optional<double> value, int decimals);

class MarkdownTable {
public:
    explicit MarkdownTable(std::vector<std::string> header) : header_(std::move(header)) {}
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    // A row: the leading cells, the series' median, min, max and count, the trailing cells.
    void add_spread(std::vector<std::string> leading, const std::vector<double>& series, int decimals,
                    std::vector<std::string> trailing = {});
    std::string text() const;

private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace startup_bench
