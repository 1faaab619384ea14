// Linux only: glibc's strerror_r, the GNU form (C++ compilers there always
// see _GNU_SOURCE, which hides the XSI form).
#if !defined(__linux__)
#error "error_description_linux.cpp is for Linux"
#endif

#include <string.h>

#include "sys/os_error.hpp"

namespace orvane::sys {

std::string error_description(int error_number) {
    char buffer[256];
    // The text may or may not be in buffer; the returned pointer is.
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace orvane::sys
