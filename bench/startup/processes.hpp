// The programs under measurement: each started in a process group of its own,
// its whole tree found through the parent links in /proc, measured, and ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sys/unique_fd.hpp"

namespace startup_bench {

struct Launch {
    std::vector<std::string> argv;  // argv[0] without a '/' is looked up in PATH
    // Set (a value) or removed (nothing) in the environment the program gets.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
    std::string log_path;  // standard error is appended here; standard output goes to /dev/null
};

// Makes this process the reaper of its orphaned descendants, so what a program
// leaves behind stays below us, where descendants() finds it.
std::expected<void, std::string> become_subreaper();

// A started program. Dropping it ends its process group.
class Program {
public:
    static std::expected<Program, std::string> start(const Launch& launch);

    Program(Program&& other) noexcept;
    Program& operator=(Program&&) = delete;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() { end(); }

    pid_t pid() const { return pid_; }
    int exit_fd() const { return pidfd_.get(); }             // readable once the program has ended
    std::int64_t started_ns() const { return started_ns_; }  // stamped just before the spawn

    // The moment the program was seen to end (it is reaped then), or nothing
    // while it still runs after `timeout`.
    std::optional<std::int64_t> wait_exit(std::chrono::milliseconds timeout);

    // SIGTERM to the group, up to a second to end, then SIGKILL to the group.
    void end();

private:
    Program(pid_t pid, orvane::sys::UniqueFd pidfd, std::int64_t started_ns)
        : pid_(pid), pidfd_(std::move(pidfd)), started_ns_(started_ns) {}

    pid_t pid_ = -1;
    orvane::sys::UniqueFd pidfd_;
    std::int64_t started_ns_ = 0;
    std::optional<std::int64_t> ended_ns_;
};

// Every process below this one, except `kept` and what runs below them.
std::vector<pid_t> descendants(std::span<const pid_t> kept);

// The command name (/proc/<pid>/comm) of a process, empty once it is gone.
std::string command_name(pid_t pid);

// Kills and reaps every descendant but `kept`; an error names what is still
// there after `timeout`.
std::expected<void, std::string> end_strays(std::span<const pid_t> kept, std::chrono::milliseconds timeout);

struct TreeUsage {
    double pss_mib = 0;  // summed Pss of /proc/<pid>/smaps_rollup
    double cpu_ms = 0;   // user + system time, their reaped children's included
    int processes = 0;
};

// What every descendant but `kept` uses at this moment.
TreeUsage descendants_usage(std::span<const pid_t> kept);

}  // namespace startup_bench
