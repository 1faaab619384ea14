/*
 * Makes scratch directories, writes and reads whole files, and removes trees. ScratchDir creates a
 * unique directory and leaves its removal to remove_tree_at, which goes down through open
 * descriptors and single names, so no path grows with the depth. Functions that return
 * std::expected name the failed step with errno's text; removal reports nothing, and a scratch
 * directory that cannot be made aborts the process.
 */
#include "scratch_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace orvane::test_support {
namespace {

// Reads errno itself, so call it straight after the failed call, before anything else can change
// errno.
std::string failure(std::string_view what, const std::string& name) {
    return std::string(what) + " " + name + ": " + std::strerror(errno);
}

// closedir also closes the descriptor that fdopendir took over, so nothing else may close it.
struct DirCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

// Opens the directory `name` inside `dir` (never through a link), giving it
// back the owner's permissions a test may have taken away; -1 when `name` is
// no directory.
int open_directory_for_removal(int dir, const std::string& name) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dir, name.c_str(), flags);
    struct stat status{};
    // Only a refused open of a real directory is mended and tried again. The status check does not
    // follow links, so a link's target never has its mode changed here.
    if (fd < 0 && errno == EACCES && ::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode) && ::fchmodat(dir, name.c_str(), S_IRWXU, 0) == 0) {
        fd = ::openat(dir, name.c_str(), flags);
    }
    // A directory may open and still refuse removals inside it: mode 0500 allows listing but not
    // unlinking.
    if (fd >= 0) ::fchmod(fd, S_IRWXU);
    return fd;
}

}  // namespace

ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvane-test-XXXXXX";
    char resolved[PATH_MAX];
    // mkdtemp replaces the X's inside pattern itself, and realpath needs the directory to exist,
    // so the order matters.
    if (::mkdtemp(pattern.data()) == nullptr || ::realpath(pattern.c_str(), resolved) == nullptr) {
        std::perror("scratch directory");
        std::abort();
    }
    path_ = resolved;
}

// The emptied path marks the other object as owning nothing; otherwise both destructors would
// remove the same tree.
ScratchDir::ScratchDir(ScratchDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

ScratchDir::~ScratchDir() {
    // path_ is absolute, so AT_FDCWD is only a placeholder and a changed working directory does
    // not matter.
    if (!path_.empty()) remove_tree_at(AT_FDCWD, path_);
}

void write_file(const std::filesystem::path& path, const std::string& content, bool executable) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the permissions change.
    std::ofstream(path, std::ios::binary) << content;
    if (executable) {
        // This replaces the mode rather than adding to it: 0700 + 0010 + 0001 = 0711.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_exec);
    }
}

// An empty file gives an empty string, not nothing. A read that fails midway drops what was read
// so far.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    const sys::UniqueFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!fd) return std::nullopt;
    std::string content;
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), chunk, sizeof chunk);
        if (count < 0) return std::nullopt;
        if (count == 0) return content;
        content.append(chunk, static_cast<std::size_t>(count));
    }
}

std::expected<sys::UniqueFd, std::string> anonymous_file() {
    std::string name = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    // mkostemp puts the real name into `name` for the unlink below. The file then lives until its
    // last descriptor closes, a child's included.
    sys::UniqueFd fd{::mkostemp(name.data(), O_CLOEXEC)};
    if (!fd) return std::unexpected(std::string("mkostemp: ") + std::strerror(errno));
    ::unlink(name.c_str());
    return fd;
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) return std::unexpected(std::string("write: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<sys::UniqueFd, std::string> make_directory_at(int dir, const std::string& name) {
    // An existing name is accepted here; O_DIRECTORY in the open below then refuses it if it is no
    // directory.
    if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(failure("mkdir", name));
    sys::UniqueFd fd{::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!fd) return std::unexpected(failure("open", name));
    return fd;
}

std::expected<void, std::string> write_file_at(int dir, const std::string& name, std::string_view bytes, mode_t mode) {
    // O_EXCL makes an existing name an error, so nothing is overwritten. The file stays at 0600 or
    // less until its content is in.
    const sys::UniqueFd fd{::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (!fd) return std::unexpected(failure("create", name));
    if (auto written = write_all(fd.get(), bytes); !written) {
        return std::unexpected(written.error() + " (" + name + ")");
    }
    // fchmod, unlike the mode given to open, is not narrowed by the umask.
    if (::fchmod(fd.get(), mode) != 0) return std::unexpected(failure("chmod", name));
    return {};
}

void remove_tree_at(int dir, const std::string& name) {
    const int fd = open_directory_for_removal(dir, name);
    // Anything that is no directory ends up here, and a link is removed itself while its target
    // stays.
    if (fd < 0) {
        ::unlinkat(dir, name.c_str(), 0);
        return;
    }
    std::unique_ptr<DIR, DirCloser> stream{::fdopendir(fd)};
    if (!stream) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    // The names are gathered first, because removing entries during readdir can disturb the
    // listing.
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
    }
    // The stream stays open for its descriptor during the recursion, so one descriptor is in use
    // per level of depth. The directory itself goes last, as only an empty one can be removed.
    for (const std::string& entry_name : names) remove_tree_at(::dirfd(stream.get()), entry_name);
    stream.reset();
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

}  // namespace orvane::test_support
