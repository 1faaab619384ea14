// Stands in for the bundle's JavaScript runtime. It writes how it was started
// to the file named by RECORD_VARIABLE, as fields each ended by a NUL byte:
//   pid, argc, each argument, the number of environment entries, each entry
// and exits with RUNTIME_EXIT_STATUS. The file must not exist yet, so a second
// start cannot overwrite the first one's record.
#include "fake_runtime.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace {

void add_field(std::string& record, std::string_view field) {
    record.append(field);
    record.push_back('\0');
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv(orvane::test_support::RECORD_VARIABLE);
    if (path == nullptr) {
        return 100;
    }

    std::string record;
    add_field(record, std::to_string(getpid()));
    add_field(record, std::to_string(argc));
    for (int i = 0; i < argc; ++i) {
        add_field(record, argv[i]);
    }
    std::size_t entries = 0;
    while (environ[entries] != nullptr) {
        ++entries;
    }
    add_field(record, std::to_string(entries));
    for (std::size_t i = 0; i < entries; ++i) {
        add_field(record, environ[i]);
    }

    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 101;
    }
    bool written = write_all(fd, record);
    return close(fd) == 0 && written ? orvane::test_support::RUNTIME_EXIT_STATUS : 102;
}
