// macOS only: POSIX_SPAWN_CLOEXEC_DEFAULT closes every descriptor the file
// actions do not name; 0, 1 and 2 are named as inherited (or opened by an
// earlier action). No parent-death signal exists on macOS.
#if !defined(__APPLE__)
#error "spawn_platform_macos.cpp is for macOS"
#endif

#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "sys/spawn_platform.hpp"

namespace orvane::sys {

int keep_only_standard_streams(posix_spawn_file_actions_t& actions, short& flags) {
    flags = static_cast<short>(flags | POSIX_SPAWN_CLOEXEC_DEFAULT);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (int e = posix_spawn_file_actions_addinherit_np(&actions, fd)) return e;
    }
    return 0;
}

bool has_parent_death_signal() { return false; }

int start_with_parent_death_signal(const ChildStart& /*start*/, pid_t& /*pid*/) { return ENOSYS; }

}  // namespace orvane::sys
