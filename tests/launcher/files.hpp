#pragma once

// File helpers for the launcher tests. They work relative to open directory
// descriptors, so they also reach trees whose full paths exceed PATH_MAX.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::test {

// An owned file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes all of `bytes` to `fd`.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// Creates the directory `name` inside `dir` (or takes the existing one) and opens it.
std::expected<Fd, std::string> make_directory_at(int dir, const std::string& name);

// Writes `bytes` to a new file `name` inside `dir`, with exactly `mode`.
std::expected<void, std::string> write_file_at(int dir, const std::string& name,
                                               std::string_view bytes, mode_t mode);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Removes `name` inside `dir` and, for a directory, everything below it.
void remove_tree_at(int dir, const std::string& name);

// A fresh directory under the system's temporary directory, removed with all
// its content when it goes. Its path is the resolved one (no links in it).
class TempDir {
 public:
  static std::expected<TempDir, std::string> create();
  TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace orvane::test
