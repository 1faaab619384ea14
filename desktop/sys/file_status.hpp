// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#pragma once

#include <string>

namespace orvane::sys {

enum class FileType {
    Unavailable,  // missing, or its status cannot be had
    Regular,
    Directory,
    Other,
};

// What `path` names, links followed (stat).
FileType file_type(const std::string& path);

}  // namespace orvane::sys
