// macOS only: dyld's _NSGetExecutablePath, the path as the system reports it (links not resolved).
#if !defined(__APPLE__)
#error "executable_path_macos.cpp is for macOS"
#endif

#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>

#include "sys/executable_path.hpp"

namespace orvane::sys {

std::optional<std::string> executable_path() {
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);  // -1, with the size it needs
    std::vector<char> buffer(size + 1);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
    return std::string(buffer.data());
}

}  // namespace orvane::sys
