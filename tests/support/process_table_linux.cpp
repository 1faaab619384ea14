// Linux only: the process table, read from /proc.
#if !defined(__linux__)
#error "process_table_linux.cpp is for Linux"
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace orvane::test_support {

namespace {

// Splits the file at its NULs and keeps empty items: "a\0\0b\0" gives "a", "" and "b", as the
// closing NUL adds no item. A last piece without a NUL is kept as well. A file that cannot be
// opened gives an empty list.
std::vector<std::string> nul_separated(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> items;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        items.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

}  // namespace

std::vector<pid_t> child_processes(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: comm may hold blanks, so read after ')'.
        const std::size_t close = line.rfind(')');
        // A process may end between the listing and this read; its line is then empty and it is
        // skipped.
        if (close == std::string::npos) continue;
        // The last ')' counts because comm may contain one itself: "7 (a) b) S 3" leaves " S 3",
        // so ppid is 3.
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

std::vector<std::string> process_arguments(pid_t pid) {
    return nul_separated("/proc/" + std::to_string(pid) + "/cmdline");
}

// /proc shows the environment block the program was started with, so variables it sets later need
// not appear.
std::vector<std::string> process_environment(pid_t pid) {
    return nul_separated("/proc/" + std::to_string(pid) + "/environ");
}

}  // namespace orvane::test_support
