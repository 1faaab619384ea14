// Helpers shared by the tests: scratch directories, loopback listeners,
// scripted servers, and reading what the fake viewer recorded.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

// A fresh directory, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& content, bool executable = false);

// A TCP listener on 127.0.0.1 that accepts nothing by itself: connections
// complete in the kernel backlog, so the port counts as held.
class HeldPort {
public:
    explicit HeldPort(std::uint16_t port = 0);  // 0: any free port
    ~HeldPort();
    HeldPort(HeldPort&&) noexcept;
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool ok() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A port nothing listens on (bound once to learn it, then released).
std::uint16_t unused_port();

// `count` consecutive ports that are all free right now, or nothing.
std::optional<std::uint16_t> free_port_run(int count, std::uint16_t from = 20000);

// A server on 127.0.0.1 whose answer to each connection the test scripts:
// `respond` gets the connected socket after the listener accepted it.
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<void(int connection)> respond, std::uint16_t port = 0);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Reads one request (up to the blank line) and sends `answer` in one write.
std::function<void(int)> answer_with(std::string answer, std::string* request_seen = nullptr);

// What the fake viewer wrote through FAKE_VIEWER_RECORD.
struct Records {
    std::vector<std::string> args, env, fds, requests;
    std::string sigpipe, blocked;
    std::vector<pid_t> pids;  // one for each process that recorded
};
Records read_records(const std::filesystem::path& file);

// The built fake viewer program.
std::string fake_viewer_path();

// True while `pid` names a process of ours that has not been reaped
// (running or zombie).
bool process_exists(pid_t pid);

// The processes whose parent is `parent`.
std::vector<pid_t> child_processes(pid_t parent);

// A process's argv and environment, read from /proc.
std::vector<std::string> process_arguments(pid_t pid);
std::vector<std::string> process_environment(pid_t pid);

// Polls `done` every few milliseconds until it holds or `timeout` runs out.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace orvane::testing
