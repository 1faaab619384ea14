// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "shared/environment.hpp"
#include "sys/spawn_platform.hpp"

// Starts child processes through posix_spawn, and signals or reaps them by id. A start first
// gathers streams, process group and signal state in one setup object, then tries either the given
// path or each PATH directory in turn with that same setup. A child tied to its parent's life goes
// through the platform's own start routine instead, where there is one. A started child must later
// be collected by one of the two waits, or it stays a zombie while this process runs. Failures
// come back as error numbers.
extern char** environ;

namespace orvane::sys {
namespace {

// posix_spawn's file actions and attributes, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    // The destructor releases both objects, so a copy would release them twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }

    // Returns 0 or the first error number; after an error the destructor still releases what was
    // built so far.
    int prepare(const SpawnRequest& request) {
        const struct {
            int fd;
            Stream stream;
            int flags;
            int descriptor;
        } streams[] = {
            {STDIN_FILENO, request.input, O_RDONLY, request.input_descriptor},
            {STDOUT_FILENO, request.output, O_WRONLY, request.output_descriptor},
            {STDERR_FILENO, request.error, O_WRONLY, request.error_descriptor},
        };
        // A stream that is neither Descriptor nor Null gets no file action here.
        for (const auto& s : streams) {
            if (s.stream == Stream::Descriptor) {
                if (int e = posix_spawn_file_actions_adddup2(&actions_, s.descriptor, s.fd)) return e;
                continue;
            }
            if (s.stream != Stream::Null) continue;
            if (int e = posix_spawn_file_actions_addopen(&actions_, s.fd, "/dev/null", s.flags, 0)) return e;
        }
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        // File actions run in the order they were added. Coming after the streams, whatever this
        // closes has already been duplicated onto 0, 1 or 2.
        if (int e = keep_only_standard_streams(actions_, flags)) return e;
        if (request.own_process_group) {
            flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
            // Group 0 means a new group whose id is the child's own pid.
            if (int e = posix_spawnattr_setpgroup(&attributes_, 0)) return e;
        }
        sigset_t defaults;
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, unlike a handled one. Without this, a child
        // of a process that ignores SIGPIPE would ignore it too.
        sigaddset(&defaults, SIGPIPE);
        sigset_t empty_mask;
        // The signal mask is inherited as well; an empty one keeps signals blocked in the calling
        // thread from staying blocked in the child.
        sigemptyset(&empty_mask);
        if (int e = posix_spawnattr_setsigdefault(&attributes_, &defaults)) return e;
        if (int e = posix_spawnattr_setsigmask(&attributes_, &empty_mask)) return e;
        // Group, default signals and mask take effect only through their flags, so the flags are
        // set once they are complete.
        return posix_spawnattr_setflags(&attributes_, flags);
    }

    int start(const std::string& path, char* const* argv, char* const* envp, pid_t& pid) const {
        return posix_spawn(&pid, path.c_str(), &actions_, &attributes_, argv, envp);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// The pointers borrow from `texts`, which must outlive the result and stay unchanged. The closing
// null is what exec needs to find the end: two texts give three pointers.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (const auto& text : texts) result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

// A given environment replaces ours for the search too: if it has no PATH, ours is not consulted
// and a bare name ends in ENOENT.
std::optional<std::string> lookup_path(const SpawnRequest& request) {
    if (request.environment) return find_variable(*request.environment, "PATH");
    if (const char* path = std::getenv("PATH")) return std::string(path);
    return std::nullopt;
}

}  // namespace

unsigned effective_user_id() { return static_cast<unsigned>(::geteuid()); }

std::vector<std::string> current_environment() {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
    return result;
}

std::expected<pid_t, int> spawn(const SpawnRequest& request) {
    SpawnSetup setup;
    if (int e = setup.prepare(request)) return std::unexpected(e);

    const std::vector<char*> argv = pointers(request.arguments);
    std::vector<char*> envp;
    if (request.environment) envp = pointers(*request.environment);
    char* const* env = request.environment ? envp.data() : environ;

    pid_t pid = -1;
    const bool tied = request.terminate_with_parent && has_parent_death_signal();
    // Either branch gives 0 or an error number as its result, not through errno, and fills in
    // `pid` on success.
    const auto start = [&](const std::string& path) {
        if (!tied) return setup.start(path, argv.data(), env, pid);
        const ChildStart child{
            .path = path.c_str(),
            .argv = argv.data(),
            .envp = env,
            .streams = {{{request.input, request.input_descriptor},
                         {request.output, request.output_descriptor},
                         {request.error, request.error_descriptor}}},
            .parent_death_signal = SIGTERM,
            .own_process_group = request.own_process_group,
        };
        return start_with_parent_death_signal(child, pid);
    };
    if (request.program.find('/') != std::string::npos) {
        if (int e = start(request.program)) return std::unexpected(e);
        return pid;
    }

    // A bare name: execvp's rules over the child's own PATH. An empty entry is
    // the working directory; a directory that denies access is remembered and
    // the search goes on; nothing found is ENOENT.
    bool denied = false;
    const std::optional<std::string> path = lookup_path(request);
    if (request.program.empty() || !path) return std::unexpected(ENOENT);
    std::string_view rest = *path;
    // With PATH "/usr/bin::/opt/" and program "tool", this tries "/usr/bin/tool", "tool" and
    // "/opt/tool". For the last entry `colon` is npos, and substr then takes all that is left.
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view directory = rest.substr(0, colon);
        std::string candidate(directory);
        if (!candidate.empty() && candidate.back() != '/') candidate += '/';
        candidate += request.program;
        // An empty directory gives the bare name, which execve resolves
        // against the working directory.
        const int result = start(candidate);
        if (result == 0) return pid;
        // The listed errors concern this one candidate, so the next directory is tried. Others,
        // such as ENOMEM or ENOEXEC, end the search at once.
        switch (result) {
            case EACCES:
                denied = true;
                break;
            case ENOENT:
            case ENOTDIR:
            case ENODEV:
            case ESTALE:
            case ETIMEDOUT:
                break;
            default:
                return std::unexpected(result);
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    // If one directory gave EACCES and the rest ENOENT, the caller gets EACCES: a candidate was
    // there but could not be run.
    return std::unexpected(denied ? EACCES : ENOENT);
}

// An empty optional means the child has not changed state yet. A value is the raw waitpid status,
// to be read with WIFEXITED and its like; getting it reaps the child, after which the id may be
// reused.
std::expected<std::optional<int>, int> try_wait(pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return std::unexpected(errno);
    if (result == 0) return std::optional<int>();
    return std::optional<int>(status);
}

// Only sends the signal: a child killed this way still has to be waited for.
int kill_process(pid_t pid) { return ::kill(pid, SIGKILL) == 0 ? 0 : errno; }

int continue_process(pid_t pid) { return ::kill(pid, SIGCONT) == 0 ? 0 : errno; }

// Blocks until the child ends and returns the raw status, as try_wait does. EINTR is retried so
// that a signal handled meanwhile does not pass for a failed wait.
std::expected<int, int> wait_blocking(pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return std::unexpected(errno);
    return status;
}

// waitpid gives ECHILD when the id is not a child of this process or has already been reaped.
bool is_no_such_child(int error) { return error == ECHILD; }

}  // namespace orvane::sys
