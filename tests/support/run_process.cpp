/*
 * Runs a command as a child process and gathers its result. run_process points the child's output
 * and error at two unnamed files, starts it, waits for its end and only then reads the files back,
 * so the child cannot block on a full pipe. The working directory is switched around the spawn
 * alone. Failures to start, wait or read come back as text, while a child that fails still yields
 * an Outcome. command_output builds on this for shell commands.
 */
#include "run_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scratch_dir.hpp"
#include "sys/process.hpp"
#include "sys/unique_fd.hpp"

namespace orvane::test_support {
namespace {

std::string failure(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// The child writes through the same open file, so the shared offset stands at the end of its
// output; without the seek the read would find nothing.
std::expected<std::string, std::string> read_back(const sys::UniqueFd& fd) {
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return std::unexpected(failure("lseek", errno));
    std::string content;
    char chunk[4096];
    ssize_t count = 0;
    while ((count = ::read(fd.get(), chunk, sizeof chunk)) > 0) content.append(chunk, static_cast<std::size_t>(count));
    if (count < 0) return std::unexpected(failure("read", errno));
    return content;
}

// Makes `directory` the working directory while it lives, then restores ours.
class WorkingDirectory {
public:
    // A negative descriptor means no change: nothing is saved, error() stays 0 and the destructor
    // does nothing.
    explicit WorkingDirectory(int directory) {
        if (directory < 0) return;
        // The current directory is opened before the switch, since afterwards there would be no
        // way back to it.
        saved_.reset(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!saved_ || ::fchdir(directory) != 0) error_ = errno;
    }
    ~WorkingDirectory() {
        // Later relative paths would resolve in the wrong place if the process stayed here, so it
        // ends instead.
        if (saved_ && ::fchdir(saved_.get()) != 0) std::abort();
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    int error() const { return error_; }

private:
    sys::UniqueFd saved_;
    int error_ = 0;
};

}  // namespace

std::expected<Outcome, std::string> run_process(const Command& command) {
    const auto out = anonymous_file();
    if (!out) return std::unexpected(out.error());
    const auto err = anonymous_file();
    if (!err) return std::unexpected(err.error());

    sys::SpawnRequest request{.program = command.program,
                              .arguments = command.argv,
                              .environment = command.env,
                              .output = sys::Stream::Descriptor,
                              .error = sys::Stream::Descriptor,
                              .output_descriptor = out->get(),
                              .error_descriptor = err->get()};
    if (command.user) {
        const std::string id = std::to_string(*command.user);
        request.program = "/usr/bin/setpriv";
        // For user 1000 and argv {"/bin/x", "-v"} this becomes: setpriv --reuid=1000 --regid=1000
        // --clear-groups /bin/x -v. The caller's argv[0] is left out of the copy below because the
        // program's path already stands there.
        request.arguments = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", command.program};
        // setpriv hands the program its path as its own name.
        if (command.argv.empty() || command.argv.front() != command.program) {
            return std::unexpected("under another user, argv[0] must be the program's path");
        }
        request.arguments.insert(request.arguments.end(), command.argv.begin() + 1, command.argv.end());
    }
    std::expected<pid_t, int> pid;
    {
        // The inner scope restores the directory as soon as the child is started, before the wait.
        const WorkingDirectory directory(command.directory);
        if (directory.error() != 0) return std::unexpected(failure("change directory", directory.error()));
        pid = sys::spawn(request);
    }
    if (!pid) return std::unexpected(failure(("start " + command.program).c_str(), pid.error()));
    const std::expected<int, int> status = sys::wait_blocking(*pid);
    if (!status) return std::unexpected(failure("waitpid", status.error()));

    // A child that exits with 3 gives 3; one ended by a signal has no exit code and gives -1.
    Outcome outcome{.pid = *pid, .exit_status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1};
    auto out_text = read_back(*out);
    auto err_text = read_back(*err);
    if (!out_text || !err_text) return std::unexpected(!out_text ? out_text.error() : err_text.error());
    outcome.out = std::move(*out_text);
    outcome.err = std::move(*err_text);
    return outcome;
}

std::string command_output(const std::string& shell_command) {
    const auto outcome =
        run_process({.program = "/bin/sh", .argv = {"sh", "-c", shell_command}, .env = sys::current_environment()});
    // The exit status is not looked at, so a failing command still returns what it printed.
    return outcome ? outcome->out : std::string();
}

}  // namespace orvane::test_support
