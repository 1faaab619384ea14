// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/wait_status.hpp"

#include <sys/wait.h>

namespace orvane::sys {

WaitStatus decode_wait_status(int status) {
    if (WIFEXITED(status)) return {.kind = WaitStatus::Kind::Exited, .exit_code = WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) {
        WaitStatus decoded{.kind = WaitStatus::Kind::Signalled, .signal = WTERMSIG(status)};
#ifdef WCOREDUMP  // not in POSIX, but on every system this runs on
        decoded.core_dumped = WCOREDUMP(status);
#endif
        return decoded;
    }
    return {};
}

}  // namespace orvane::sys
