/*
 * Checks the way from a TCP port to the process listening on it, and on to a watch for that
 * process's end. The first test listens from this process at several addresses and expects its own
 * pid or nothing. The others start the fake viewer as a child and wait until it answers on its
 * port, since before that there may be no listener to find; they then look up its owner and ask
 * for a watch.
 */
#include "sys/listener_owner.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sys/descriptor_flags.hpp"
#include "sys/process.hpp"
#include "sys/unique_fd.hpp"
#include "test_support.hpp"
#include "viewer/listener_watch.hpp"
#include "viewer/probe.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A socket of this process listening at `address` on `port`.
sys::UniqueFd listen_at(int family, const char* address, std::uint16_t port) {
    sys::UniqueFd socket(::socket(family, SOCK_STREAM, 0));
    // A child started while this socket is open would otherwise hold the listener as well, and the
    // port would have two owners.
    if (!socket || sys::set_close_on_exec(socket.get()) != 0) return {};
    // Large enough and suitably aligned for either family. Zeroing it leaves the fields not set
    // below, such as the IPv6 scope, at 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        // The port goes in network byte order: 17872 is 0x45D0 and is stored as the bytes 45 D0 on
        // every machine.
        v4.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &v4.sin_addr);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &v6.sin6_addr);
        // Turning IPV6_V6ONLY off lets a socket at "::" take IPv4 connections too, which the "::"
        // case relies on. It has to be done before bind.
        const int both = 0;
        ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &both, sizeof both);
        length = sizeof v6;
    }
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(socket.get(), 4) != 0) {
        return {};
    }
    return socket;
}

TEST(LoopbackListenerOwner, FindsTheProcessListeningWhereAConnectionTo127001Goes) {
    const struct {
        int family;
        const char* address;
        bool found;
    } cases[] = {
        {AF_INET, "127.0.0.1", true},  {AF_INET, "0.0.0.0", true}, {AF_INET6, "::", true},  // both stacks
        {AF_INET6, "::1", false},                                                           // not reached by 127.0.0.1
        {AF_INET, "127.0.0.2", false},
    };
    for (const auto& c : cases) {
        const std::uint16_t port = test_support::unused_port();
        const sys::UniqueFd listener = listen_at(c.family, c.address, port);
        ASSERT_TRUE(listener) << c.address << ": " << std::strerror(errno);
        const auto owner = sys::loopback_listener_owner(port);
        if (c.found) {
            // The listener belongs to the test itself, so the owner to find is this very process.
            EXPECT_EQ(owner, ::getpid()) << c.address;
        } else {
            EXPECT_EQ(owner, std::nullopt) << c.address;
        }
    }
    EXPECT_EQ(sys::loopback_listener_owner(test_support::unused_port()), std::nullopt);
}

// Returns the viewer's pid once it answers on the port, or -1 when it could not be started.
pid_t start_viewer(std::uint16_t port) {
    std::vector<std::string> environment = sys::current_environment();
    environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(port));
    const auto pid = sys::spawn(
        {.program = test_support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = environment});
    EXPECT_TRUE(pid);
    EXPECT_TRUE(test_support::eventually([&] { return probe_viewer(port); }, 5s));
    return pid ? *pid : -1;
}

TEST(WatchListener, WatchesTheViewerFoundOnThePortUntilItEnds) {
    const std::uint16_t port = test_support::unused_port();
    const pid_t viewer = start_viewer(port);
    // The pid is passed to kill below, where -1 would signal every process this user may signal.
    ASSERT_GT(viewer, 0);
    EXPECT_EQ(sys::loopback_listener_owner(port), viewer);
    const auto watch = watch_listener(port);
    ASSERT_TRUE(watch);
    const auto quiet = watch->wait_until(std::chrono::steady_clock::now() + 100ms);
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(*quiet);

    ASSERT_EQ(::kill(viewer, SIGKILL), 0);
    // The killed viewer stays a zombie until it is reaped at the end of the test, so its pid
    // cannot pass to another process meanwhile.
    const auto ended = watch->wait_until(std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(sys::wait_blocking(viewer));
}

// Another user's viewer (the test run as root), or one whose descriptors
// are not this user's to read: not found, not watched.
TEST(WatchListener, NothingForAViewerWhoseOwnerCannotBeFound) {
    const std::uint16_t port = test_support::unused_port();
    std::vector<std::string> environment = sys::current_environment();
    environment.push_back("FAKE_VIEWER_PORT=" + std::to_string(port));
    environment.push_back("FAKE_VIEWER_OWNER=hidden");
    const auto started = sys::spawn(
        {.program = test_support::fake_viewer_path(), .arguments = {"fake-viewer"}, .environment = environment});
    ASSERT_TRUE(started);
    const pid_t viewer = *started;
    std::optional<int> status;
    ASSERT_TRUE(test_support::eventually(
        [&] {
            // A viewer that exits early ends the polling just as an answer does. try_wait has then
            // reaped it, so its status is kept here for the checks below.
            if (const auto ended = sys::try_wait(viewer); ended && *ended) status = **ended;
            return status || probe_viewer(port);
        },
        5s));
    // Exit status 4: the system has no way to hide it from this user.
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 4) GTEST_SKIP() << "the owner cannot be hidden here";
    // Past this point the viewer is running and not yet reaped, so its pid is still valid for the
    // kill.
    ASSERT_FALSE(status);
    // The viewer has answered on this port, so there is a listener; nullopt means that its owner
    // could not be told.
    EXPECT_EQ(sys::loopback_listener_owner(port), std::nullopt);
    EXPECT_FALSE(watch_listener(port));
    ::kill(viewer, SIGKILL);
    EXPECT_TRUE(sys::wait_blocking(viewer));
}

}  // namespace
}  // namespace orvane
