/*
 * Starts programs in an adjusted environment, waits for their end through a pidfd, and finds,
 * measures and kills the other processes listed in /proc. Program::end() relies on wait_exit(),
 * which stores the moment of the end and reaps the child; that stored moment is what keeps later
 * calls from signalling it again. usage() and end_strays() both take their processes from
 * others(), so the same `kept` list leaves the same processes out of both.
 */
#include "processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "shared/environment.hpp"
#include "sys/process.hpp"

namespace startup_bench {

std::int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::optional<std::string> read_file(const std::string& path) {
    const orvane::sys::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::nullopt;
    std::string contents;
    std::array<char, 4096> buffer{};
    // Only a return of 0, the end of the file, leaves the loop normally. An interrupted read
    // appends nothing and tries again.
    for (ssize_t got; (got = ::read(file.get(), buffer.data(), buffer.size())) != 0;) {
        if (got < 0 && errno != EINTR) return std::nullopt;
        if (got > 0) contents.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return contents;
}

std::expected<Program, std::string> Program::start(const Launch& launch) {
    std::vector<std::string> environment = orvane::sys::current_environment();
    for (const auto& [name, value] : launch.environment) {
        // Old assignments go before the new one is added, so the name appears once at most and a
        // later change replaces an earlier one.
        std::erase_if(environment, [&](const std::string& entry) { return orvane::assigns_variable(entry, name); });
        if (value) environment.push_back(name + "=" + *value);
    }
    // Read before the spawn, so the cost of starting the process counts in the figures.
    const std::int64_t started = now_ns();
    const auto spawned =
        orvane::sys::spawn({.program = launch.argv.at(0), .arguments = launch.argv, .environment = environment});
    if (!spawned) return std::unexpected("cannot start " + launch.argv[0] + ": " + std::strerror(spawned.error()));
    orvane::sys::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, *spawned, 0)));  // close-on-exec by nature
    if (!pidfd) {
        // Saved first, since kill and waitpid may overwrite errno. The child is killed and reaped
        // here because no Program exists yet to do it.
        const int error = errno;
        ::kill(*spawned, SIGKILL);
        ::waitpid(*spawned, nullptr, 0);
        return std::unexpected(std::string("pidfd_open: ") + std::strerror(error));
    }
    return Program(*spawned, std::move(pidfd), started);
}

std::optional<std::int64_t> Program::wait_exit(std::chrono::milliseconds timeout) {
    // A second call returns the stored moment without polling. A moved-from Program has pid -1 and
    // gives nothing.
    if (ended_ns || pid < 0) return ended_ns;
    pollfd ending{exit_fd.get(), POLLIN, 0};
    if (::poll(&ending, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    // Taken before the reaping, so the time of waitpid is not counted.
    ended_ns = now_ns();
    ::waitpid(pid, nullptr, 0);
    return ended_ns;
}

void Program::end() {
    // Once the child is reaped, its pid may belong to another process, so nothing may be signalled
    // after ended_ns is set.
    if (pid < 0 || ended_ns) return;
    ::kill(pid, SIGTERM);
    if (!wait_exit(std::chrono::seconds(1))) {
        ::kill(pid, SIGKILL);
        (void)wait_exit(std::chrono::seconds(10));
    }
}

std::vector<pid_t> others(std::span<const pid_t> kept) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        char* end = nullptr;
        const auto pid = static_cast<pid_t>(std::strtol(entry->d_name, &end, 10));
        // Entries that are not numbers drop out: "self" parses as 0, and trailing characters leave
        // *end non-zero.
        if (pid > 0 && *end == '\0' && pid != ::getpid() && std::ranges::find(kept, pid) == kept.end()) {
            found.push_back(pid);
        }
    }
    if (proc) ::closedir(proc);
    return found;
}

std::string command_name(pid_t pid) {
    const std::string comm = read_file("/proc/" + std::to_string(pid) + "/comm").value_or("");
    return comm.substr(0, comm.find('\n'));
}

std::expected<void, std::string> end_strays(std::span<const pid_t> kept, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            // Every orphan of the namespace comes to us: this reaps whatever has ended.
        }
        // Ended children stay listed in /proc until reaped, hence the reaping before each listing.
        // Processes killed in one pass are collected in a later one, after the short sleep.
        const std::vector<pid_t> strays = others(kept);
        if (strays.empty()) return {};
        if (std::chrono::steady_clock::now() > deadline) {
            std::string names = "still running after the run:";
            for (pid_t pid : strays) names.append(" ").append(command_name(pid));
            return std::unexpected(names);
        }
        for (pid_t pid : strays) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::map<std::string, double> usage(std::span<const pid_t> kept) {
    std::map<std::string, double> usage{{"pss", 0}, {"cpu", 0}, {"processes", 0}};
    for (pid_t pid : others(kept)) {
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string rollup = read_file(proc + "/smaps_rollup").value_or("");
        const std::string stat = read_file(proc + "/stat").value_or("");
        const std::size_t pss = rollup.find("\nPss:");
        const std::size_t name_end = stat.rfind(')');  // the name may hold spaces and parentheses
        if (pss == std::string::npos || name_end == std::string::npos) continue;  // a zombie, or gone
        // After "pid (name)": the state and ten more fields, then utime, stime, cutime and cstime.
        std::istringstream fields(stat.substr(name_end + 1));
        std::string skipped;
        for (int i = 0; i < 11; ++i) fields >> skipped;
        long ticks = 0;
        for (long field = 0, i = 0; i < 4 && fields >> field; ++i) ticks += field;
        // The newline in the search ties the match to the start of a line, and 5 skips "\nPss:"
        // itself. The value is in kB, so 2048 adds 2 MiB.
        usage["pss"] += std::strtod(rollup.c_str() + pss + 5, nullptr) / 1024;
        // Ticks become milliseconds: at 100 ticks a second, 150 ticks are 1500 ms.
        usage["cpu"] += static_cast<double>(ticks) * 1000 / static_cast<double>(::sysconf(_SC_CLK_TCK));
        ++usage["processes"];
    }
    return usage;
}

}  // namespace startup_bench
