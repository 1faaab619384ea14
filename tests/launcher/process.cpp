/*
 * Runs a command in a forked child and returns its exit status and output. The child writes into
 * two memory files, which the parent reads only after waitpid has returned; unlike a pipe, they
 * cannot fill up and block a child that nobody is reading from.
 */
#include "process.hpp"

#include "files.hpp"

#include <grp.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace orvane::test {

namespace {

// The pointers borrow from texts, which must outlive the result and stay unchanged. The closing
// null is what exec takes as the end.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (const std::string& text : texts) {
    result.push_back(const_cast<char*>(text.c_str()));
  }
  result.push_back(nullptr);
  return result;
}

std::expected<std::string, std::string> read_back(const Fd& fd) {
  // The child's descriptors share this file's offset, so it stands after the last write until it
  // is set back.
  if (lseek(fd.get(), 0, SEEK_SET) != 0) {
    return std::unexpected(std::string("lseek: ") + std::strerror(errno));
  }
  std::string content;
  char chunk[4096];
  ssize_t count = 0;
  while ((count = read(fd.get(), chunk, sizeof chunk)) > 0) {
    content.append(chunk, static_cast<std::size_t>(count));
  }
  if (count < 0) {
    return std::unexpected(std::string("read: ") + std::strerror(errno));
  }
  return content;
}

// In the child: only async-signal-safe calls from here on.
[[noreturn]] void child_fails(std::string_view step) {
  constexpr std::string_view prefix = "test harness: could not ";
  ssize_t ignored = write(STDERR_FILENO, prefix.data(), prefix.size());
  ignored = write(STDERR_FILENO, step.data(), step.size());
  ignored = write(STDERR_FILENO, "\n", 1);
  static_cast<void>(ignored);
  // _exit skips the exit handlers and stdio buffers inherited from the parent.
  _exit(127);
}

[[noreturn]] void become(const Command& command, const Fd& out, const Fd& err, char* const* argv,
                         char* const* envp) {
  // The copies made by dup2 lack close-on-exec, so they survive exec while the memory files' own
  // descriptors close.
  if (dup2(out.get(), STDOUT_FILENO) < 0 || dup2(err.get(), STDERR_FILENO) < 0) {
    _exit(127);
  }
  if (command.directory >= 0 && fchdir(command.directory) != 0) {
    child_fails("change directory");
  }
  // The user comes last: once root is given up, changing groups would be refused.
  if (command.user &&
      (setgroups(0, nullptr) != 0 || setgid(*command.user) != 0 || setuid(*command.user) != 0)) {
    child_fails("change user");
  }
  if (command.image >= 0) {
    fexecve(command.image, argv, envp);
  } else {
    execve(command.program.c_str(), argv, envp);
  }
  child_fails("exec");
}

}  // namespace

std::expected<Outcome, std::string> run(const Command& command) {
  Fd out{memfd_create("stdout", MFD_CLOEXEC)};
  Fd err{memfd_create("stderr", MFD_CLOEXEC)};
  if (!out || !err) {
    return std::unexpected(std::string("memfd_create: ") + std::strerror(errno));
  }
  // Built before fork, because allocating memory in the child is not async-signal-safe.
  std::vector<char*> argv = pointers(command.argv);
  std::vector<char*> envp = pointers(command.env);

  pid_t pid = fork();
  if (pid < 0) {
    return std::unexpected(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    become(command, out, err, argv.data(), envp.data());
  }

  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return std::unexpected(std::string("waitpid: ") + std::strerror(errno));
    }
  }
  Outcome outcome{.pid = pid, .exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  auto out_text = read_back(out);
  auto err_text = read_back(err);
  if (!out_text || !err_text) {
    return std::unexpected(!out_text ? out_text.error() : err_text.error());
  }
  outcome.out = std::move(*out_text);
  outcome.err = std::move(*err_text);
  return outcome;
}

}  // namespace orvane::test
