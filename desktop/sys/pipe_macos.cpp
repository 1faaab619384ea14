// macOS only: no pipe2; fcntl after creation instead. (The gap before
// FD_CLOEXEC is harmless: children start with POSIX_SPAWN_CLOEXEC_DEFAULT.)
#if !defined(__APPLE__)
#error "pipe_macos.cpp is for macOS"
#endif

#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "sys/descriptor_flags.hpp"
#include "sys/pipe.hpp"

namespace orvane::sys {

std::expected<Pipe, int> open_pipe() {
    int ends[2];
    if (::pipe(ends) != 0) return std::unexpected(errno);
    Pipe pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
    for (const UniqueFd* end : {&pipe.read_end, &pipe.write_end}) {
        if (int e = set_close_on_exec(end->get())) return std::unexpected(e);
        if (int e = set_non_blocking(end->get(), true)) return std::unexpected(e);
    }
    return pipe;
}

}  // namespace orvane::sys
