// Whole small files read and written through close-on-exec descriptors.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace startup_bench {

// The file's contents, or nothing when it cannot be read (a process gone from /proc, say).
std::optional<std::string> read_file(const std::string& path);

// Creates or replaces the file with `contents`; false when that fails.
bool write_file(const std::string& path, std::string_view contents, mode_t mode);

}  // namespace startup_bench
