// Linux only: glibc closes every descriptor above 2 in the child (closefrom as a file action).
#if !defined(__linux__)
#error "spawn_platform_linux.cpp is for Linux"
#endif

#include <unistd.h>

#include "sys/spawn_platform.hpp"

namespace orvane::sys {

int keep_only_standard_streams(posix_spawn_file_actions_t& actions, short& /*flags*/) {
    return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

}  // namespace orvane::sys
