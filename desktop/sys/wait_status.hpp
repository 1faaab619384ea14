// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// A wait status as waitpid gives it, taken apart.
#pragma once

namespace orvane::sys {

struct WaitStatus {
    enum class Kind { Exited, Signalled, Other } kind = Kind::Other;
    int exit_code = 0;       // when Exited: 0-255
    int signal = 0;          // when Signalled: the signal's number
    bool core_dumped = false;  // when Signalled
};

WaitStatus decode_wait_status(int status);

}  // namespace orvane::sys
