// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// One process as the system tells it apart from a later one with the same id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace orvane::sys {

struct ProcessState {
    // When it started, in the system's own units: two processes that share
    // an id never share this.
    std::uint64_t started = 0;
    bool ended = false;  // ended, waiting to be reaped (a zombie)

    friend bool operator==(const ProcessState&, const ProcessState&) = default;
};

// Nothing when no process has that id (or the system will not say). System
// calls only, nothing that allocates or takes a lock: safe in a child made by
// fork() of a process with threads.
std::optional<ProcessState> process_state(pid_t pid);

// Closes every descriptor from `first` up, with the same limits.
void close_descriptors_from(int first);

}  // namespace orvane::sys
