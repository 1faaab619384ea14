// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// Starting, waiting for and signalling child processes.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace orvane::sys {

enum class Stream {
    Null,        // the null device
    Inherit,     // the parent's own stream
    Descriptor,  // the caller's descriptor named in the request
};

struct SpawnRequest {
    // A path (containing '/') is executed as it is; a bare name is looked up
    // in the PATH of `environment` (or of this process when it is absent).
    std::string program;
    std::vector<std::string> arguments{};                   // the child's argv, argv[0] included
    std::optional<std::vector<std::string>> environment{};  // "NAME=value"; absent: inherit
    Stream input = Stream::Null;
    Stream output = Stream::Null;
    Stream error = Stream::Null;
    // For a stream set to Stream::Descriptor: the open descriptor of this
    // process that the child gets in its place (a file or pipe to read back).
    int input_descriptor = -1;
    int output_descriptor = -1;
    int error_descriptor = -1;
    // The child gets SIGTERM when this process ends, however it ends (killed
    // outright too). Linux only: macOS has no such feature and starts the
    // child without it.
    bool terminate_with_parent = false;
    // The child starts in a process group of its own, so that what a
    // terminal sends to ours (Ctrl+C, Ctrl+Z, its hang-up) does not reach it.
    bool own_process_group = false;
};

// Whether this system can give a child a signal when its parent ends (what
// terminate_with_parent asks for): Linux can, macOS cannot.
bool has_parent_death_signal();

// Starts the program with exactly three standard streams, SIGPIPE at its
// default action and an empty signal mask. A program that cannot be executed
// fails the start itself; the error is the error number.
std::expected<pid_t, int> spawn(const SpawnRequest& request);

// The wait status when the process has ended (and is now reaped), nothing
// while it runs, or the error number of a failed check.
std::expected<std::optional<int>, int> try_wait(pid_t pid);

// SIGKILL to that one process (never to a group). Returns 0 or an error number.
int kill_process(pid_t pid);

// SIGCONT to that one process: a stopped process runs again and takes the
// signals left pending while it was stopped. Returns 0 or an error number.
int continue_process(pid_t pid);

// Blocks until the process has ended; EINTR is retried.
std::expected<int, int> wait_blocking(pid_t pid);

// Whether an error of try_wait or wait_blocking says that no such child is
// there to wait for (ECHILD): it has ended and was reaped by something else,
// such as the system itself while SIGCHLD is ignored.
bool is_no_such_child(int error);

// The user this process acts as.
unsigned effective_user_id();

// This process's environment as a list of "NAME=value".
std::vector<std::string> current_environment();

}  // namespace orvane::sys
