/*
 * Finds the running executable's path, asking dyld for the needed size first on macOS, elsewhere
 * growing the buffer until the link's target fits.
 */
#include "sys/executable_path.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <vector>

namespace orvane::sys {

#if defined(__APPLE__)

std::optional<std::string> executable_path() {
    std::uint32_t size = 0;
    // With size 0 this call fails but writes the needed length into size.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
    return std::string(buffer.data());
}

#else

// Linux reports the executable through /proc; the link there already names
// the real file.
std::optional<std::string> executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        const auto used = static_cast<std::size_t>(length);
        // readlink truncates silently and adds no terminator, so a full buffer may be cut short:
        // 256 bytes read means a retry with 512.
        if (used < buffer.size()) return std::string(buffer.data(), used);
        buffer.resize(buffer.size() * 2);
    }
}

#endif

}  // namespace orvane::sys
