// Linux only: glibc closes every descriptor above 2 in the child (closefrom
// as a file action). A child tied to its parent's life starts through vfork
// instead, since posix_spawn cannot set PR_SET_PDEATHSIG: the kernel sends
// that signal when the thread that started the child ends, so the caller
// starts it from a thread that lives as long as the process.
#if !defined(__linux__)
#error "spawn_platform_linux.cpp is for Linux"
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "sys/spawn_platform.hpp"
#include "sys/unique_fd.hpp"

namespace orvane::sys {
namespace {

// In the vfork child, which shares our memory until it executes the program:
// system calls only, nothing that allocates or takes a lock. A failure is
// reported as its error number on `report`, which closes on a successful exec.
[[noreturn]] void become_child(const ChildStart& start, pid_t parent, int report) {
    const auto fail = [&report](int error) {
        (void)!::write(report, &error, sizeof error);
        ::_exit(127);
    };
    if (::prctl(PR_SET_PDEATHSIG, start.parent_death_signal) != 0) fail(errno);
    // The parent ended before the signal was set: nothing will send it now.
    if (::getppid() != parent) fail(ESRCH);
    if (start.own_process_group && ::setpgid(0, 0) != 0) fail(errno);
    static constexpr int flags[] = {O_RDONLY, O_WRONLY, O_WRONLY};
    for (int fd = 0; fd < 3; ++fd) {
        const auto& wanted = start.streams[static_cast<unsigned>(fd)];
        if (wanted.stream == Stream::Descriptor) {
            // dup2 onto itself keeps close-on-exec; clear it as posix_spawn does.
            if (wanted.descriptor == fd ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(wanted.descriptor, fd) < 0) fail(errno);
        } else if (wanted.stream == Stream::Null) {
            const int null = ::open("/dev/null", flags[fd]);
            if (null < 0) fail(errno);
            if (null != fd) {
                if (::dup2(null, fd) < 0) fail(errno);
                ::close(null);
            }
        }
    }
    // Everything above 2 closes but the report pipe, moved to 3, which
    // closes on exec.
    const int kept = STDERR_FILENO + 1;
    if (report != kept) {
        if (::dup3(report, kept, O_CLOEXEC) < 0) fail(errno);
        report = kept;
    }
    ::closefrom(kept + 1);

    // Our handlers must not run here; SIGPIPE, which we ignore, is the
    // child's to handle by default again.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current{};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if (signal == SIGPIPE || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)) {
            ::sigaction(signal, &fallback, nullptr);
        }
    }
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    ::execve(start.path, start.argv, start.envp);
    fail(errno);
    ::_exit(127);  // not reached: fail() ends the child
}

}  // namespace

int keep_only_standard_streams(posix_spawn_file_actions_t& actions, short& /*flags*/) {
    return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

bool has_parent_death_signal() { return true; }

int start_with_parent_death_signal(const ChildStart& start, pid_t& pid) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    UniqueFd report_read(report[0]);
    UniqueFd report_write(report[1]);
    // Started with descriptors 0-2 closed, the pipe may have landed on them,
    // where the child's streams would replace it: both ends go above 2 first.
    for (UniqueFd* end : {&report_read, &report_write}) {
        if (end->get() > STDERR_FILENO) continue;
        const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) return errno;
        end->reset(moved);
    }
    const pid_t parent = ::getpid();
    // No handler of ours may run in the child before it executes the program.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t child = ::vfork();
    if (child == 0) become_child(start, parent, report_write.get());
    const int vfork_error = child < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (vfork_error != 0) return vfork_error;
    report_write.reset();
    // Nothing to read (the end of the pipe) once the program runs.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report_read.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    pid = child;
    return 0;
}

}  // namespace orvane::sys
