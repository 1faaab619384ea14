// macOS only: the kernel's process record (sysctl KERN_PROC_PID): its start
// time and state.
#if !defined(__APPLE__)
#error "process_state_macos.cpp is for macOS"
#endif

#include <sys/proc.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include "sys/process_state.hpp"

namespace orvane::sys {

std::optional<ProcessState> process_state(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, pid};
    struct kinfo_proc record{};
    std::size_t size = sizeof record;
    // No such process: success with nothing filled in.
    if (::sysctl(name, 4, &record, &size, nullptr, 0) != 0 || size == 0) return std::nullopt;
    const auto& started = record.kp_proc.p_starttime;
    return ProcessState{
        .started =
            static_cast<std::uint64_t>(started.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(started.tv_usec),
        .ended = record.kp_proc.p_stat == SZOMB,
    };
}

void close_descriptors_from(int first) {
    for (int fd = first, last = ::getdtablesize(); fd < last; ++fd) (void)::close(fd);
}

}  // namespace orvane::sys
