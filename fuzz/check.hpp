// A failed property ends the run with a message; libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace orvane::fuzz {

inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property does not hold: %s\n", property);
    std::abort();
}

}  // namespace orvane::fuzz
