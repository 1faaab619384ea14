// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/wait_status.hpp"

#include <sys/wait.h>

#include "sys/signal_names.hpp"

namespace orvane::sys {

ProcessEnd decode_wait_status(int status) {
    ProcessEnd end;
    end.wait_status = status;
    if (WIFEXITED(status)) {
        end.kind = ProcessEnd::Kind::Exited;
        end.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.kind = ProcessEnd::Kind::Signalled;
        end.signal = WTERMSIG(status);
        end.signal_name = signal_name(end.signal);
#ifdef WCOREDUMP  // not in POSIX, but on every system this runs on
        end.core_dumped = WCOREDUMP(status);
#endif
    }
    return end;
}

}  // namespace orvane::sys
