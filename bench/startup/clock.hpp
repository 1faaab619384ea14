// The one clock of the benchmark: CLOCK_MONOTONIC in nanoseconds, the clock
// the fake viewer and the stand-in's request recorder stamp requests with.
#pragma once

#include <time.h>

#include <cstdint>

namespace startup_bench {

inline std::int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline double ms_between(std::int64_t from_ns, std::int64_t to_ns) {
    return static_cast<double>(to_ns - from_ns) / 1e6;
}

}  // namespace startup_bench
