// Linux only: /proc/<pid>/stat, read and taken apart in place; closefrom.
#if !defined(__linux__)
#error "process_state_linux.cpp is for Linux"
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/process_state.hpp"

namespace orvane::sys {

std::optional<ProcessState> process_state(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    // "/proc/<pid>/stat", formed by hand: no formatting call here.
    char path[32] = "/proc/";
    char digits[16];
    int count = 0;
    for (auto rest = static_cast<unsigned long>(pid); rest != 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    int at = 6;
    while (count > 0) path[at++] = digits[--count];
    for (const char c : "/stat") path[at++] = c;  // with its NUL

    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[1024];
    ssize_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, text + size, sizeof text - 1 - static_cast<std::size_t>(size));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += got;
        if (static_cast<std::size_t>(size) == sizeof text - 1) break;
    }
    ::close(fd);
    // "pid (comm) state ppid ... starttime ...": comm may hold anything, so
    // the fields are counted after the last ')'. The state is field 3, the
    // start time (clock ticks since boot) field 22.
    ssize_t close = -1;
    for (ssize_t i = 0; i < size; ++i) {
        if (text[i] == ')') close = i;
    }
    if (close < 0 || close + 2 >= size) return std::nullopt;
    ProcessState state;
    state.ended = text[close + 2] == 'Z' || text[close + 2] == 'X';
    int field = 3;
    ssize_t i = close + 2;
    while (i < size && field < 22) {
        if (text[i++] == ' ') ++field;
    }
    if (field != 22 || i >= size || text[i] < '0' || text[i] > '9') return std::nullopt;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        state.started = state.started * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return state;
}

void close_descriptors_from(int first) { ::closefrom(first); }

}  // namespace orvane::sys
