// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// A pipe within this process, both ends close-on-exec and non-blocking.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <expected>

#include "sys/unique_fd.hpp"

namespace orvane::sys {

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

// The pipe, or the error number.
std::expected<Pipe, int> open_pipe();

// Writes one byte to a pipe's write end. Returns 0 or the error number
// (EAGAIN when the pipe is full).
inline int write_byte(int fd) {
    const char byte = 1;
    ssize_t written = ::write(fd, &byte, 1);
    while (written < 0 && errno == EINTR) written = ::write(fd, &byte, 1);
    return written == 1 ? 0 : errno;
}

// Reads and drops whatever a non-blocking pipe's read end holds now.
inline void drain_pipe(int fd) {
    char bytes[64];
    for (;;) {
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        return;
    }
}

}  // namespace orvane::sys
