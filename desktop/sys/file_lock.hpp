// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// An advisory lock on a whole file (flock), held by one owner.
#pragma once

#include <expected>
#include <string>

#include "sys/unique_fd.hpp"

namespace orvane::sys {

// An open lock file. The lock, once taken, goes with the descriptor: it is
// released when the object goes (or the process ends).
class FileLock {
public:
    // Opens (creating it with mode 0600 if needed) the file at `path` for
    // locking: close-on-exec, never through a symbolic link, and only a
    // regular file owned by this user. The error is the error number.
    static std::expected<FileLock, int> open(const std::string& path);

    // Takes the exclusive lock without blocking: true when it is now ours,
    // false while another open file holds it; the error number when the
    // lock cannot be had at all.
    std::expected<bool, int> try_lock();
    void unlock();

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
    bool locked_ = false;
};

}  // namespace orvane::sys
