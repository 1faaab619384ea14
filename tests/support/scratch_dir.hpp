// Scratch directories and file helpers for the tests. The *_at helpers work
// relative to open directory descriptors, so they also reach trees whose full
// paths exceed PATH_MAX.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sys/unique_fd.hpp"

namespace orvane::test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it (whatever permissions a test took away, however deep) when
// the object goes. Its path is the resolved one, with no links in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(ScratchDir&& other) noexcept;
    ScratchDir& operator=(ScratchDir&&) = delete;
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes `content` to `path`, creating the directories above it.
void write_file(const std::filesystem::path& path, const std::string& content, bool executable = false);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// An open file with no name, for reading back what a child wrote to it.
std::expected<sys::UniqueFd, std::string> anonymous_file();

// Writes all of `bytes` to `fd`.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// Creates the directory `name` inside `dir` (or takes the existing one) and opens it.
std::expected<sys::UniqueFd, std::string> make_directory_at(int dir, const std::string& name);

// Writes `bytes` to a new file `name` inside `dir`, with exactly `mode`.
std::expected<void, std::string> write_file_at(int dir, const std::string& name, std::string_view bytes, mode_t mode);

// Removes `name` inside `dir` and, for a directory, everything below it.
void remove_tree_at(int dir, const std::string& name);

}  // namespace orvane::test_support
