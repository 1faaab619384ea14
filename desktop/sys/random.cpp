// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/random.hpp"

#include <sys/random.h>  // getentropy on macOS; glibc declares it here and in <unistd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orvane::sys {

int random_bytes(std::span<std::byte> bytes) {
    // getentropy hands out at most 256 bytes a call.
    constexpr std::size_t MOST_PER_CALL = 256;
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), MOST_PER_CALL);
        if (::getentropy(bytes.data(), size) != 0) return errno;
        bytes = bytes.subspan(size);
    }
    return 0;
}

}  // namespace orvane::sys
