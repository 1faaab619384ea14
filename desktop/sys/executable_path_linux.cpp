// Linux only: the executable is the link /proc/self/exe, which already names the real file.
#if !defined(__linux__)
#error "executable_path_linux.cpp is for Linux"
#endif

#include <unistd.h>

#include <vector>

#include "sys/executable_path.hpp"

namespace orvane::sys {

std::optional<std::string> executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        const auto used = static_cast<std::size_t>(length);
        if (used < buffer.size()) return std::string(buffer.data(), used);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace orvane::sys
