/*
 * Creates, fills, reads and deletes the files and directories that tests work on. Failures come
 * back as text built from errno, except that read_file gives nothing and remove_tree_at stays
 * silent. TempDir builds on the rest: create makes the directory, and the destructor hands its
 * path to remove_tree_at.
 */
#include "files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace orvane::test {

namespace {

std::string failure(std::string_view what, const std::string& name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
}

struct DirCloser {
  void operator()(DIR* stream) const { closedir(stream); }
};

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked, so the part written is cut off the front until nothing
  // is left.
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) {
      return std::unexpected(std::string("write: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<Fd, std::string> make_directory_at(int dir, const std::string& name) {
  // An existing name is accepted here; if it is a plain file, O_DIRECTORY makes the open below
  // fail.
  if (mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) {
    return std::unexpected(failure("mkdir", name));
  }
  Fd fd{openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!fd) {
    return std::unexpected(failure("open", name));
  }
  return fd;
}

std::expected<void, std::string> write_file_at(int dir, const std::string& name,
                                               std::string_view bytes, mode_t mode) {
  Fd fd{openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (!fd) {
    return std::unexpected(failure("create", name));
  }
  if (auto written = write_all(fd.get(), bytes); !written) {
    return std::unexpected(written.error() + " (" + name + ")");
  }
  // fchmod, unlike the mode given to open, is not narrowed by the umask.
  if (fchmod(fd.get(), mode) != 0) {
    return std::unexpected(failure("chmod", name));
  }
  return {};
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  Fd fd{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (!fd) {
    return std::nullopt;
  }
  std::string content;
  char chunk[65536];
  for (;;) {
    ssize_t count = read(fd.get(), chunk, sizeof chunk);
    if (count < 0) {
      return std::nullopt;
    }
    if (count == 0) {
      return content;
    }
    content.append(chunk, static_cast<std::size_t>(count));
  }
}

void remove_tree_at(int dir, const std::string& name) {
  // O_NOFOLLOW makes the open fail on a symbolic link, so the link itself is unlinked and its
  // target stays.
  int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlinkat(dir, name.c_str(), 0);
    return;
  }
  // On success the stream owns fd and closes it; on failure fd is still ours to close.
  std::unique_ptr<DIR, DirCloser> stream{fdopendir(fd)};
  if (!stream) {
    close(fd);
    return;
  }
  // The names are gathered first because deleting entries while readdir walks the directory may
  // change what it returns.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(stream.get())) {
    std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") {
      names.emplace_back(entry_name);
    }
  }
  for (const std::string& entry_name : names) {
    remove_tree_at(dirfd(stream.get()), entry_name);
  }
  stream.reset();
  unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

std::expected<TempDir, std::string> TempDir::create() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/orvane-launcher-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(failure("mkdtemp", pattern));
  }
  // Owned from here on, so a failing realpath still removes the directory on return.
  TempDir made{pattern};
  char resolved[PATH_MAX];
  if (realpath(pattern.c_str(), resolved) == nullptr) {
    return std::unexpected(failure("realpath", pattern));
  }
  made.path_ = resolved;
  return made;
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    remove_tree_at(AT_FDCWD, path_);
  }
}

}  // namespace orvane::test
