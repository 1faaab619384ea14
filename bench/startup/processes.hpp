// The programs under measurement and what they leave running. The driver is
// the first process of a PID namespace of its own, so /proc lists exactly the
// driver and the processes below it, orphans included (they come to it).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sys/unique_fd.hpp"

namespace startup_bench {

// CLOCK_MONOTONIC in nanoseconds: the clock the viewers stamp their records with.
std::int64_t now_ns();
inline double ms_between(std::int64_t from_ns, std::int64_t to_ns) {
    return static_cast<double>(to_ns - from_ns) / 1e6;
}

struct Launch {
    std::vector<std::string> argv;  // argv[0] without a '/' is looked up in PATH
    // Set (a value) or removed (nothing) in the environment the program gets; the last change of a name wins.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
};

// A started program, its standard streams on the null device. Dropping it ends it.
struct Program {
    static std::expected<Program, std::string> start(const Launch& launch);
    Program(pid_t id, orvane::sys::UniqueFd pidfd, std::int64_t started)
        : pid(id), exit_fd(std::move(pidfd)), started_ns(started) {}
    Program(Program&& other) noexcept
        : pid(std::exchange(other.pid, -1)), exit_fd(std::move(other.exit_fd)), started_ns(other.started_ns) {}
    ~Program() { end(); }

    // The moment the program was seen to end (it is reaped then), or nothing while it runs after `timeout`.
    std::optional<std::int64_t> wait_exit(std::chrono::milliseconds timeout);
    void end();  // SIGTERM, up to a second to end, then SIGKILL

    pid_t pid;
    orvane::sys::UniqueFd exit_fd;  // a pidfd: readable once the program has ended
    std::int64_t started_ns;        // read just before the spawn
    std::optional<std::int64_t> ended_ns;
};

// The whole contents of a small file (one of /proc, say), or nothing.
std::optional<std::string> read_file(const std::string& path);

// Every process of the namespace but the driver and `kept`, and their command names.
std::vector<pid_t> others(std::span<const pid_t> kept);
std::string command_name(pid_t pid);

// Kills and reaps every process but `kept`; an error names what is still there after `timeout`.
std::expected<void, std::string> end_strays(std::span<const pid_t> kept, std::chrono::milliseconds timeout);

// What every process but `kept` uses at this moment: "pss", the summed Pss of
// /proc/<pid>/smaps_rollup in MiB; "cpu", user + system time in ms, their
// reaped children's included; "processes", how many there are.
std::map<std::string, double> usage(std::span<const pid_t> kept);

}  // namespace startup_bench
