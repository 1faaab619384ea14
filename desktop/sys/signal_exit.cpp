// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#include "sys/signal_exit.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace orvane::sys {

void exit_by_signal(int signal) {
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

int unblock_signals(std::span<const int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : signals) sigaddset(&set, signal);
    return ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace orvane::sys
