// macOS only: libproc, over this user's processes and their socket
// descriptors.
#if !defined(__APPLE__)
#error "listener_owner_macos.cpp is for macOS"
#endif

#include <arpa/inet.h>
#include <libproc.h>
#include <netinet/in.h>
#include <sys/proc_info.h>
#include <unistd.h>

#include <vector>

#include "sys/listener_owner.hpp"

namespace orvane::sys {
namespace {

// Walks this user's processes and their socket descriptors through libproc until one is found
// listening on the port. The first match ends the walk, so among several holders the system's
// listing order decides. Processes and descriptors are each listed in two calls, one for the size
// and one to fill a buffer with spare room, since either list can grow in between.
bool listens_on_loopback(const socket_fdinfo& info, std::uint16_t port) {
    const socket_info& socket = info.psi;
    // `soi_proto` is a union: its TCP member means something only once the kind says TCP, so that
    // test comes first.
    if (socket.soi_kind != SOCKINFO_TCP || socket.soi_proto.pri_tcp.tcpsi_state != TSI_S_LISTEN) return false;
    const in_sockinfo& address = socket.soi_proto.pri_tcp.tcpsi_ini;
    if (ntohs(static_cast<std::uint16_t>(address.insi_lport)) != port) return false;
    if ((address.insi_vflag & INI_IPV4) != 0) {
        // This field overlays the last four bytes of the IPv6 address, so a socket on "::" flagged
        // for both stacks reads as zero here and matches INADDR_ANY.
        const in_addr_t local = address.insi_laddr.ina_46.i46a_addr4.s_addr;
        return local == htonl(INADDR_LOOPBACK) || local == htonl(INADDR_ANY);
    }
    // "::" takes both stacks.
    return (address.insi_vflag & INI_IPV6) != 0 && IN6_IS_ADDR_UNSPECIFIED(&address.insi_laddr.ina_6);
}

bool holds_listener(pid_t pid, std::uint16_t port) {
    const int size = ::proc_pidinfo(pid, PROC_PIDLISTFDS, 0, nullptr, 0);
    if (size <= 0) return false;  // ended, or not ours to read
    // Sizes are in bytes: at 8 bytes an entry, 80 bytes give 10 entries and 16 spare. The resize
    // below cuts the list to what was really filled.
    std::vector<proc_fdinfo> fds(static_cast<std::size_t>(size) / sizeof(proc_fdinfo) + 16);
    const int filled =
        ::proc_pidinfo(pid, PROC_PIDLISTFDS, 0, fds.data(), static_cast<int>(fds.size() * sizeof(proc_fdinfo)));
    if (filled <= 0) return false;
    fds.resize(static_cast<std::size_t>(filled) / sizeof(proc_fdinfo));
    for (const proc_fdinfo& fd : fds) {
        if (fd.proc_fdtype != PROX_FDTYPE_SOCKET) continue;
        socket_fdinfo info{};
        // A descriptor may be closed after the listing; a result of any other size is skipped and
        // the search goes on.
        if (::proc_pidfdinfo(pid, fd.proc_fd, PROC_PIDFDSOCKETINFO, &info, sizeof info) != sizeof info) continue;
        if (listens_on_loopback(info, port)) return true;
    }
    return false;
}

}  // namespace

std::optional<pid_t> loopback_listener_owner(std::uint16_t port) {
    const uid_t user = ::geteuid();
    const int size = ::proc_listpids(PROC_UID_ONLY, user, nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::vector<pid_t> pids(static_cast<std::size_t>(size) / sizeof(pid_t) + 64);
    const int filled = ::proc_listpids(PROC_UID_ONLY, user, pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    if (filled <= 0) return std::nullopt;
    pids.resize(static_cast<std::size_t>(filled) / sizeof(pid_t));
    for (const pid_t pid : pids) {
        // A process that has ended since the listing simply yields false here, and the next one is
        // tried.
        if (pid > 0 && holds_listener(pid, port)) return pid;
    }
    return std::nullopt;
}

}  // namespace orvane::sys
