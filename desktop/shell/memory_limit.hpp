// How much memory a page's web process may use before it is ended (and the
// crash rule takes over): half the machine's memory, and never more than
// 4 GiB, so that a runaway page ends long before the machine swaps.
#pragma once

#include <algorithm>
#include <cstdint>

namespace orvane::shell {

inline constexpr std::uint64_t WEB_PROCESS_MEMORY_CAP_MIB = 4096;

// The limit in MiB for a machine with `machine_bytes` of memory (0: unknown,
// which gets the cap).
constexpr std::uint64_t web_process_memory_limit_mib(std::uint64_t machine_bytes) {
    if (machine_bytes == 0) return WEB_PROCESS_MEMORY_CAP_MIB;
    return std::clamp<std::uint64_t>(machine_bytes / 2 / (1024 * 1024), 1, WEB_PROCESS_MEMORY_CAP_MIB);
}

}  // namespace orvane::shell
