// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/os_error.hpp"

namespace orvane::sys {

std::string os_error_text(int error_number) {
    return error_description(error_number) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace orvane::sys
