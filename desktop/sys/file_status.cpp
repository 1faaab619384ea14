// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/file_status.hpp"

#include <sys/stat.h>

namespace orvane::sys {

FileType file_type(const std::string& path) {
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) return FileType::Unavailable;
    if (S_ISREG(status.st_mode)) return FileType::Regular;
    if (S_ISDIR(status.st_mode)) return FileType::Directory;
    return FileType::Other;
}

}  // namespace orvane::sys
