// macOS only: the process table, through libproc and the kernel's
// argument area (KERN_PROCARGS2: argc, the executable's path, argv, then the
// environment, each NUL-terminated).
#if !defined(__APPLE__)
#error "process_table_macos.cpp is for macOS"
#endif

#include <libproc.h>
#include <sys/sysctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace orvane::test_support {
namespace {

// argv, then the environment.
std::pair<std::vector<std::string>, std::vector<std::string>> arguments_and_environment(pid_t pid) {
    int name[] = {CTL_KERN, KERN_PROCARGS2, pid};
    std::size_t size = 0;
    // The call without a buffer asks only for the size. When either call fails, both lists come
    // back empty, so callers cannot tell an unreadable process from one without arguments.
    if (::sysctl(name, 3, nullptr, &size, nullptr, 0) != 0 || size < sizeof(int)) return {};
    std::vector<char> area(size);
    // The second call sets size to the bytes really written, which is why the scans below stop at
    // size.
    if (::sysctl(name, 3, area.data(), &size, nullptr, 0) != 0 || size < sizeof(int)) return {};
    int argc = 0;
    std::memcpy(&argc, area.data(), sizeof argc);
    std::size_t at = sizeof argc;
    const auto skip_text = [&] {
        while (at < size && area[at] != '\0') ++at;
    };
    const auto skip_padding = [&] {
        while (at < size && area[at] == '\0') ++at;
    };
    skip_text();  // the executable's path
    // The path may be followed by several NULs, so all of them are skipped to reach argv[0].
    skip_padding();
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    // The first argc texts are arguments and the later ones environment: with argc 2, "sh", "-c",
    // "A=1" puts "A=1" at i = 2, in the environment.
    for (int i = 0; at < size; ++i) {
        const std::size_t start = at;
        skip_text();
        if (at == start) break;  // the end of the environment
        (i < argc ? arguments : environment).emplace_back(area.data() + start, at - start);
        ++at;
    }
    return {arguments, environment};
}

}  // namespace

std::vector<pid_t> child_processes(pid_t parent) {
    std::vector<pid_t> children(4096);
    const int bytes = ::proc_listchildpids(parent, children.data(), static_cast<int>(children.size() * sizeof(pid_t)));
    children.resize(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(pid_t) : 0);
    return children;
}

// Each call reads the area afresh, so arguments and environment come from two separate moments.
std::vector<std::string> process_arguments(pid_t pid) { return arguments_and_environment(pid).first; }

std::vector<std::string> process_environment(pid_t pid) { return arguments_and_environment(pid).second; }

}  // namespace orvane::test_support
