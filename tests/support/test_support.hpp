// Helpers shared by the tests: what the fake viewer recorded, the processes
// of this test, polling and environment changes; with the scratch
// directories, loopback servers and process runner of the headers included.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "joining_thread.hpp"
#include "loopback_server.hpp"
#include "run_process.hpp"
#include "scratch_dir.hpp"

namespace orvane::test_support {

// What the fake viewer wrote through FAKE_VIEWER_RECORD.
struct Records {
    std::vector<std::string> args, env, fds, requests;
    std::string sigpipe, blocked;
    std::vector<pid_t> pids;  // one for each process that recorded
    std::vector<std::string> listening;
    std::vector<int> signals;  // the signals it received, in order
};
Records read_records(const std::filesystem::path& file);

// The CLOCK_MONOTONIC moment a "request" or "listening" record begins with.
std::chrono::nanoseconds record_time(const std::string& record);

// The median of the gaps between consecutive moments, taken in the order
// given; zero for fewer than two moments.
std::chrono::nanoseconds median_gap(const std::vector<std::chrono::nanoseconds>& moments);

// The built fake viewer program.
std::string fake_viewer_path();

// The built orphan guard program (orvane-guard).
std::string orphan_guard_path();

// True while `pid` names a process of ours that has not been reaped
// (running or zombie).
bool process_exists(pid_t pid);

// True while `pid` names a process that runs: not ended, not a zombie
// (kill(pid, 0) alone cannot tell a zombie from a live process).
bool process_running(pid_t pid);

// The processes whose parent is `parent`.
std::vector<pid_t> child_processes(pid_t parent);

// A process's argv and environment, as the system shows them.
std::vector<std::string> process_arguments(pid_t pid);
std::vector<std::string> process_environment(pid_t pid);

// Polls `done` every few milliseconds until it holds or `timeout` runs out.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A signal's disposition for one scope (SIG_IGN, SIG_DFL or a handler);
// what it had before comes back at its end.
class ScopedSignalAction {
public:
    ScopedSignalAction(int signal, void (*handler)(int));
    ~ScopedSignalAction();
    ScopedSignalAction(const ScopedSignalAction&) = delete;
    ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

private:
    int signal_;
    struct sigaction saved_{};
};

// What this process writes to its standard error during one scope, there
// and in its children, kept in a file instead; the stream comes back at the
// scope's end.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    std::string text() const;
    // The lines written so far that begin with `prefix`.
    std::vector<std::string> lines_starting(const std::string& prefix) const;

private:
    std::filesystem::path file_;
    int saved_ = -1;
};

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

}  // namespace orvane::test_support
