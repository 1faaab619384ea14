// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// What differs between the systems in starting a child.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <array>

#include "sys/process.hpp"

namespace orvane::sys {

// Makes the child start with descriptors 0, 1 and 2 and no others, through
// the file actions or the spawn flags. Returns 0 or an error number.
int keep_only_standard_streams(posix_spawn_file_actions_t& actions, short& flags);

// One start of one program file, with everything resolved.
struct ChildStart {
    const char* path;
    char* const* argv;
    char* const* envp;
    struct StandardStream {
        Stream stream;
        int descriptor;  // for Stream::Descriptor
    };
    std::array<StandardStream, 3> streams;  // 0, 1 and 2
    int parent_death_signal;
    bool own_process_group;
};

// Starts the child as spawn() does (exactly three standard streams, SIGPIPE
// at its default action, an empty signal mask) with its parent-death signal
// set before the program runs; a child whose parent ended before that does
// not run it. Returns 0 or the error number of a failed start (an exec
// failure included).
int start_with_parent_death_signal(const ChildStart& start, pid_t& pid);

}  // namespace orvane::sys
