// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// What differs between the systems in starting a child with posix_spawn.
#pragma once

#include <spawn.h>

namespace orvane::sys {

// Makes the child start with descriptors 0, 1 and 2 and no others, through
// the file actions or the spawn flags. Returns 0 or an error number.
int keep_only_standard_streams(posix_spawn_file_actions_t& actions, short& flags);

}  // namespace orvane::sys
