// Linux only: the listening socket from the kernel's socket diagnostics
// (NETLINK_SOCK_DIAG), its holder from the descriptors in /proc/<pid>/fd.
#if !defined(__linux__)
#error "listener_owner_linux.cpp is for Linux"
#endif

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/listener_owner.hpp"
#include "sys/unique_fd.hpp"

namespace orvane::sys {
namespace {

// Finds the owner of a port in two stages: the kernel's socket diagnostics give the listening
// socket's inode and uid, then a walk over /proc looks for a process with a descriptor link naming
// that inode. IPv4 is asked first, and IPv6 when that yields nothing. The uid from the first stage
// gates the second, so another user's listener ends the search before /proc is opened. A failure
// in either stage comes out as no owner, without a reason.
struct Listener {
    std::uint64_t inode = 0;
    uid_t uid = 0;
};

// Both sides are in network byte order, as the kernel reports them. IPv4 uses just the first word
// of `address`; IPv6 needs all four.
bool loopback_or_any(int family, const std::uint32_t* address) {
    if (family == AF_INET) return address[0] == htonl(INADDR_LOOPBACK) || address[0] == htonl(INADDR_ANY);
    // "::" (both stacks) or "::ffff:127.0.0.1".
    return address[0] == 0 && address[1] == 0 &&
           ((address[2] == 0 && address[3] == 0) ||
            (address[2] == htonl(0xffff) && address[3] == htonl(INADDR_LOOPBACK)));
}

// The listening TCP socket of one family on the port; one bound to
// 127.0.0.1 itself goes before one bound to every address.
std::optional<Listener> find_listener(int family, std::uint16_t port) {
    const UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink) return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = static_cast<std::uint8_t>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    // A bit mask of states, so the dump holds listeners alone. The request names no port; the loop
    // below picks it out.
    message.request.idiag_states = 1u << TCP_LISTEN;
    if (::send(netlink.get(), &message, sizeof message, 0) != static_cast<ssize_t>(sizeof message)) return std::nullopt;

    std::optional<Listener> found;
    bool exact = false;
    alignas(nlmsghdr) std::array<char, 16384> buffer;
    // A dump may span several datagrams, so reading goes on until NLMSG_DONE. A failed read or an
    // error message drops even a socket already found.
    for (;;) {
        ssize_t size = ::recv(netlink.get(), buffer.data(), buffer.size(), 0);
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) return std::nullopt;
        // NLMSG_NEXT's cast, spelt out.
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, size);
             size -= static_cast<ssize_t>(NLMSG_ALIGN(header->nlmsg_len)),
                   header = reinterpret_cast<const nlmsghdr*>(reinterpret_cast<const char*>(header) +
                                                              NLMSG_ALIGN(header->nlmsg_len))) {
            if (header->nlmsg_type == NLMSG_DONE) return found;
            if (header->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            const auto* socket =
                reinterpret_cast<const inet_diag_msg*>(reinterpret_cast<const char*>(header) + NLMSG_HDRLEN);
            if (ntohs(socket->id.idiag_sport) != port || exact) continue;
            if (!loopback_or_any(family, socket->id.idiag_src)) continue;
            found = Listener{socket->idiag_inode, socket->idiag_uid};
            // For IPv6 the last word is enough: loopback_or_any has already passed, so it is
            // either zero or the mapped 127.0.0.1.
            exact = family == AF_INET ? socket->id.idiag_src[0] == htonl(INADDR_LOOPBACK)
                                      : socket->id.idiag_src[3] == htonl(INADDR_LOOPBACK);
        }
    }
}

bool holds_socket(int process_dir, const std::string& link) {
    const int fd_dir = ::openat(process_dir, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_dir < 0) return false;  // another user's, or not ours to read
    DIR* fds = ::fdopendir(fd_dir);
    // fdopendir takes over `fd_dir` only when it succeeds; closedir then closes it, but here it is
    // still ours to close.
    if (fds == nullptr) {
        ::close(fd_dir);
        return false;
    }
    bool held = false;
    std::array<char, 64> target;
    while (const dirent* entry = ::readdir(fds)) {
        const ssize_t size = ::readlinkat(fd_dir, entry->d_name, target.data(), target.size());
        // readlinkat adds no terminator, so the length is compared first. A failure (-1, as for
        // ".") never equals it, and a target cut off at 64 bytes is longer than any socket link.
        if (size == static_cast<ssize_t>(link.size()) && std::memcmp(target.data(), link.data(), link.size()) == 0) {
            held = true;
            break;
        }
    }
    ::closedir(fds);
    return held;
}

}  // namespace

std::optional<pid_t> loopback_listener_owner(std::uint16_t port) {
    auto listener = find_listener(AF_INET, port);
    if (!listener) listener = find_listener(AF_INET6, port);
    if (!listener || listener->uid != ::geteuid() || listener->inode == 0) return std::nullopt;

    // The form in which /proc shows a socket descriptor: inode 48213 gives "socket:[48213]".
    const std::string link = "socket:[" + std::to_string(listener->inode) + "]";
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return std::nullopt;
    std::optional<pid_t> owner;
    while (const dirent* entry = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Keeps the process directories: "1234" passes, while "self" gives 0 and is skipped.
        if (pid <= 0 || *end != '\0') continue;
        // The owner check and the descriptor listing both go through this one open directory, so
        // they concern the same process even if its id is reused meanwhile.
        const int process_dir = ::openat(::dirfd(processes), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (process_dir < 0) continue;
        struct stat status{};
        const bool ours = ::fstat(process_dir, &status) == 0 && status.st_uid == listener->uid;
        const bool held = ours && holds_socket(process_dir, link);
        ::close(process_dir);
        if (held) {
            owner = static_cast<pid_t>(pid);
            break;
        }
    }
    ::closedir(processes);
    return owner;
}

}  // namespace orvane::sys
