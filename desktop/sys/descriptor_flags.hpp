// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// Descriptor flags through fcntl, for where they cannot be set when the descriptor is made.
#pragma once

namespace orvane::sys {

// Each returns 0 or an error number.
int set_close_on_exec(int fd);
int set_non_blocking(int fd, bool non_blocking);

}  // namespace orvane::sys
