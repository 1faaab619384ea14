// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/orphan_guard.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/process.hpp"
#include "sys/process_state.hpp"

namespace orvane::sys {

std::expected<OrphanGuard, int> OrphanGuard::start(const std::string& program, pid_t child) {
    const std::optional<ProcessState> handed = process_state(child);
    if (!handed || handed->ended) return std::unexpected(ESRCH);
    return start(program, child, *handed);
}

std::expected<OrphanGuard, int> OrphanGuard::start(const std::string& program, pid_t pid, const ProcessState& handed) {
    // Through spawn: its three streams on the null device and no other
    // descriptor of ours (closed by the start itself on either system, not
    // left to close-on-exec), no handler of ours, an empty signal mask; and
    // no environment, for it reads none.
    const std::expected<pid_t, int> guard = spawn({
        .program = program,
        .arguments = {program, std::to_string(::getpid()), std::to_string(pid), std::to_string(handed.started)},
        .environment = std::vector<std::string>{},
        .own_process_group = true,
    });
    if (!guard) return std::unexpected(guard.error());
    return OrphanGuard(*guard);
}

OrphanGuard::OrphanGuard(OrphanGuard&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

OrphanGuard& OrphanGuard::operator=(OrphanGuard&& other) noexcept {
    if (this != &other) {
        end();
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

OrphanGuard::~OrphanGuard() { end(); }

void OrphanGuard::end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace orvane::sys
