// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// Error numbers as text.
#pragma once

#include <string>

namespace orvane::sys {

// The system's own description of an error number: "No such file or directory".
std::string error_description(int error_number);

// The description, then " (os error <n>)": "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace orvane::sys
