#pragma once

#include <string>

namespace orvane::sys {

// The system's description of an error number, then " (os error <n>)":
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace orvane::sys
