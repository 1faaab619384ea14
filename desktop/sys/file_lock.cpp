// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::sys {

std::expected<FileLock, int> FileLock::open(const std::string& path) {
    UniqueFd fd;
    do {
        fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    } while (!fd && errno == EINTR);
    if (!fd) return std::unexpected(errno);
    // In a shared directory someone else may have made the file first.
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0) return std::unexpected(errno);
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return std::unexpected(EPERM);
    return FileLock(std::move(fd));
}

std::expected<bool, int> FileLock::try_lock() {
    if (locked_) return true;
    int result = 0;
    do {
        result = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) return false;
        return std::unexpected(errno);
    }
    locked_ = true;
    return true;
}

void FileLock::unlock() {
    if (!locked_) return;
    (void)::flock(fd_.get(), LOCK_UN);
    locked_ = false;
}

}  // namespace orvane::sys
