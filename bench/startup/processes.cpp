#include "processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "clock.hpp"
#include "files.hpp"

extern char** environ;

namespace startup_bench {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

std::vector<std::string> environment_for(const Launch& launch) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        const bool changed =
            std::ranges::any_of(launch.environment, [&](const auto& change) { return change.first == name; });
        if (!changed) result.emplace_back(text);
    }
    for (const auto& [name, value] : launch.environment) {
        if (value) result.push_back(name + "=" + *value);
    }
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// posix_spawn's attributes and file actions, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Its own process group, default signal actions and mask, /dev/null in and
    // out, standard error into the log, nothing else inherited.
    int prepare(const std::string& log_path) {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int e = posix_spawnattr_setpgroup(&attributes_, 0)) return e;
        if (int e = posix_spawnattr_setsigmask(&attributes_, &none)) return e;
        if (int e = posix_spawnattr_setsigdefault(&attributes_, &all)) return e;
        const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (int e = posix_spawnattr_setflags(&attributes_, flags)) return e;
        if (int e = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return e;
        if (int e = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0)) return e;
        if (int e = posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, log_path.c_str(),
                                                     O_WRONLY | O_CREAT | O_APPEND, 0644)) {
            return e;
        }
        return posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }

    int spawn(pid_t& pid, char* const* argv, char* const* envp) const {
        return posix_spawnp(&pid, argv[0], &actions_, &attributes_, argv, envp);
    }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// The fields of /proc/<pid>/stat after "pid (comm) ": state, ppid, ... (the
// name may hold spaces and parentheses, so the split is at the last ')').
std::vector<std::string> stat_fields(pid_t pid) {
    const std::optional<std::string> line = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!line) return {};  // gone meanwhile
    const std::size_t close = line->rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(line->substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// Positions in stat_fields(): the third field of the line is the first here.
constexpr std::size_t PARENT_FIELD = 1;
constexpr std::size_t USER_TIME_FIELD = 11;  // utime, stime, cutime, cstime follow in order

struct ProcEntry {
    pid_t pid;
    pid_t parent;
};

std::vector<ProcEntry> process_table() {
    std::vector<ProcEntry> table;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return table;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::vector<std::string> fields = stat_fields(static_cast<pid_t>(pid));
        if (fields.size() <= PARENT_FIELD) continue;
        table.push_back(
            {static_cast<pid_t>(pid), static_cast<pid_t>(std::strtol(fields[PARENT_FIELD].c_str(), nullptr, 10))});
    }
    ::closedir(proc);
    return table;
}

double cpu_ms(pid_t pid) {
    const std::vector<std::string> fields = stat_fields(pid);
    if (fields.size() < USER_TIME_FIELD + 4) return 0;
    long ticks = 0;
    for (std::size_t i = USER_TIME_FIELD; i < USER_TIME_FIELD + 4; ++i)
        ticks += std::strtol(fields[i].c_str(), nullptr, 10);
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long pss_kib(pid_t pid) {
    const std::optional<std::string> rollup = read_file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    const std::size_t at = rollup ? rollup->find("\nPss:") : std::string::npos;
    if (at == std::string::npos) return -1;  // a zombie, or gone
    return std::strtol(rollup->c_str() + at + 5, nullptr, 10);
}

}  // namespace

std::expected<void, std::string> become_subreaper() {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return std::unexpected("PR_SET_CHILD_SUBREAPER: " + errno_text(errno));
    return {};
}

std::expected<Program, std::string> Program::start(const Launch& launch) {
    if (launch.argv.empty()) return std::unexpected("nothing to start");
    SpawnSetup setup;
    if (int e = setup.prepare(launch.log_path)) return std::unexpected("spawn setup: " + errno_text(e));
    std::vector<std::string> arguments = launch.argv;
    std::vector<std::string> environment = environment_for(launch);
    const std::vector<char*> argv = pointers(arguments);
    const std::vector<char*> envp = pointers(environment);

    pid_t pid = -1;
    const std::int64_t started = now_ns();
    if (int e = setup.spawn(pid, argv.data(), envp.data())) {
        return std::unexpected("cannot start " + launch.argv[0] + ": " + errno_text(e));
    }
    orvane::sys::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // close-on-exec by nature
    if (!pidfd) {
        const int error = errno;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return std::unexpected("pidfd_open: " + errno_text(error));
    }
    return Program(pid, std::move(pidfd), started);
}

Program::Program(Program&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      started_ns_(other.started_ns_),
      ended_ns_(std::exchange(other.ended_ns_, std::nullopt)) {}

std::optional<std::int64_t> Program::wait_exit(std::chrono::milliseconds timeout) {
    if (ended_ns_ || pid_ < 0) return ended_ns_;
    pollfd ending{pidfd_.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&ending, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) break;
        if (ready == 0) return std::nullopt;
        if (errno != EINTR) return std::nullopt;
    }
    ended_ns_ = now_ns();
    ::waitpid(pid_, nullptr, 0);  // ECHILD when a sweep of strays reaped it first
    return ended_ns_;
}

void Program::end() {
    if (pid_ < 0) return;
    if (!ended_ns_) {
        ::kill(-pid_, SIGTERM);
        if (!wait_exit(std::chrono::seconds(1))) {
            ::kill(-pid_, SIGKILL);
            (void)wait_exit(std::chrono::seconds(10));
        }
    }
    ::kill(-pid_, SIGKILL);  // the rest of the group, when the leader went first
    pid_ = -1;
}

std::vector<pid_t> descendants(std::span<const pid_t> kept) {
    std::multimap<pid_t, pid_t> children;
    for (const ProcEntry& entry : process_table()) children.emplace(entry.parent, entry.pid);
    std::vector<pid_t> found;
    std::vector<pid_t> pending{::getpid()};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (std::ranges::find(kept, it->second) != kept.end()) continue;
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

std::string command_name(pid_t pid) {
    const std::optional<std::string> comm = read_file("/proc/" + std::to_string(pid) + "/comm");
    return comm ? comm->substr(0, comm->find('\n')) : "";
}

std::expected<void, std::string> end_strays(std::span<const pid_t> kept, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::vector<pid_t> strays = descendants(kept);
        if (strays.empty()) return {};
        if (std::chrono::steady_clock::now() > deadline) {
            std::string names;
            for (pid_t pid : strays) {
                names.append(" ").append(std::to_string(pid)).append(" (").append(command_name(pid)).append(")");
            }
            return std::unexpected("still running after the run:" + names);
        }
        for (pid_t pid : strays) ::kill(pid, SIGKILL);
        // Our own children are reaped here; the others come to us once their
        // parents are gone.
        for (pid_t pid : strays) ::waitpid(pid, nullptr, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TreeUsage descendants_usage(std::span<const pid_t> kept) {
    TreeUsage usage;
    long total_kib = 0;
    for (pid_t pid : descendants(kept)) {
        const long kib = pss_kib(pid);
        if (kib < 0) continue;
        total_kib += kib;
        usage.cpu_ms += cpu_ms(pid);
        ++usage.processes;
    }
    usage.pss_mib = static_cast<double>(total_kib) / 1024.0;
    return usage;
}

}  // namespace startup_bench
