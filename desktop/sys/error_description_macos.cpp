// macOS only: the XSI strerror_r, which fills the buffer and returns 0 or an error number.
#if !defined(__APPLE__)
#error "error_description_macos.cpp is for macOS"
#endif

#include <string.h>

#include "sys/os_error.hpp"

namespace orvane::sys {

std::string error_description(int error_number) {
    char buffer[256];
    // An unknown number still fills the buffer ("Unknown error: <n>").
    ::strerror_r(error_number, buffer, sizeof buffer);
    return buffer;
}

}  // namespace orvane::sys
