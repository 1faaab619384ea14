// Linux only: pipe2 sets both flags as the pipe is made.
#if !defined(__linux__)
#error "pipe_linux.cpp is for Linux"
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/pipe.hpp"

namespace orvane::sys {

std::expected<Pipe, int> open_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(errno);
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace orvane::sys
