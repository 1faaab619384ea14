// Runs a program to its end in a child process started by the app's own
// spawn, and collects its exit status and what it wrote.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test_support {

struct Command {
    std::string program{};            // a path, relative to `directory` when that is set
    std::vector<std::string> argv{};  // the whole argument vector, own name included; may be empty
    std::vector<std::string> env{};   // the whole environment, "NAME=value"
    // Starts in this open directory (-1: ours). The working directory is the
    // whole test process's, changed for the moment of the start only, so a
    // test that uses it must not start processes from other threads.
    int directory = -1;
    // Runs under this user and group id with no other groups, through
    // setpriv, which then becomes the program in the same process.
    std::optional<uid_t> user{};
};

struct Outcome {
    pid_t pid = 0;
    int exit_status = -1;  // -1 unless the process exited normally
    std::string out{};
    std::string err{};
};

std::expected<Outcome, std::string> run_process(const Command& command);

// What `/bin/sh -c shell_command` printed on standard output, run in this
// process's environment; empty when it could not run.
std::string command_output(const std::string& shell_command);

}  // namespace orvane::test_support
