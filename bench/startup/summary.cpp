/*
 * Reduces series of measured values to median, minimum and maximum and lays them out as Markdown
 * table rows, with a dash where there is no value.
 */
#include "summary.hpp"

#include <algorithm>
#include <cstdio>

namespace startup_bench {

std::optional<Spread> spread(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    // Sorts its own copy, so the caller's series keeps its order.
    std::ranges::sort(values);
    const std::size_t n = values.size();
    // The values 4, 1, 3, 2 give (2 + 3) / 2 = 2.5, and 4, 1, 3 give the middle one, 3.
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return Spread{.median = median, .min = values.front(), .max = values.back(), .count = n};
}

std::string number(std::optional<double> value, int decimals) {
    if (!value) return "–";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

// Puts four cells between leading and trailing, so the header needs four columns there. With one
// decimal, 12, 10, 11 become 11.0 in bold, 10.0, 12.0 and 3; an empty series gives three dashes
// and 0.
void MarkdownTable::add_spread(std::vector<std::string> leading, const std::vector<double>& series, int decimals,
                               std::vector<std::string> trailing) {
    const std::optional<Spread> figures = spread(series);
    leading.push_back(figures ? "**" + number(figures->median, decimals) + "**" : "–");
    leading.push_back(number(figures ? std::optional(figures->min) : std::nullopt, decimals));
    leading.push_back(number(figures ? std::optional(figures->max) : std::nullopt, decimals));
    leading.push_back(std::to_string(series.size()));
    leading.insert(leading.end(), trailing.begin(), trailing.end());
    add(std::move(leading));
}

std::string MarkdownTable::text() const {
    auto line = [](const std::vector<std::string>& cells) {
        std::string result = "|";
        for (const std::string& cell : cells) result += " " + cell + " |";
        return result + "\n";
    };
    std::string result = line(header_);
    result += "|";
    // The first column keeps the default alignment; the colon sets the others to the right.
    for (std::size_t i = 0; i < header_.size(); ++i) result += i == 0 ? "---|" : "---:|";
    result += "\n";
    for (const auto& row : rows_) result += line(row);
    return result;
}

}  // namespace startup_bench
