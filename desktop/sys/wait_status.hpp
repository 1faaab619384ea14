// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// A wait status as waitpid gives it, taken apart.
#pragma once

#include "shared/process_end.hpp"

namespace orvane::sys {

// The kind of end and its details, the signal named as this system names it
// (signal_name), and the status itself.
ProcessEnd decode_wait_status(int status);

}  // namespace orvane::sys
