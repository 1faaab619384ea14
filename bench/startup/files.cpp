/*
 * Reads and writes whole files in loops, because one call may move fewer bytes than asked or be
 * interrupted by a signal.
 */
#include "files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "sys/unique_fd.hpp"

namespace startup_bench {

std::optional<std::string> read_file(const std::string& path) {
    const orvane::sys::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::nullopt;
    std::string contents;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        // Zero bytes means the end, so an empty file gives an empty string, not nothing.
        if (got == 0) return contents;
        contents.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

bool write_file(const std::string& path, std::string_view contents, mode_t mode) {
    const orvane::sys::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!file) return false;
    while (!contents.empty()) {
        const ssize_t written = ::write(file.get(), contents.data(), contents.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // Drops what was written, so the next pass resumes there: 6 of 10 bytes written leaves the
        // last 4.
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace startup_bench
