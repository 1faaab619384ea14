// The benchmark's figures as Markdown: one table per question, medians with
// min and max, then the targets and whether each is met.
#pragma once

#include <string>

#include "results.hpp"

namespace startup_bench {

std::string report(const Results& results);

}  // namespace startup_bench
