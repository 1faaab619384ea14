#pragma once

// Starts a program in a child process exactly as described, waits for it and
// collects what it wrote.
#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

struct Command {
  std::string program{};            // handed to execve as is (relative to `directory` when set)
  std::vector<std::string> argv{};  // the whole argument vector, own name included; may be empty
  std::vector<std::string> env{};   // the whole environment, "NAME=value"
  int directory = -1;               // start in this open directory; -1 keeps ours
  int image = -1;                   // run this open file (fexecve) instead of `program`
  std::optional<uid_t> user{};      // run under this user and group id, with no other groups
};

struct Outcome {
  pid_t pid = 0;
  int exit_status = -1;  // -1 unless the process exited normally
  std::string out{};
  std::string err{};
};

std::expected<Outcome, std::string> run(const Command& command);

}  // namespace orvane::test
