/*
 * Checks the probe that decides whether a viewer answers on a loopback port: the request it sends,
 * the marker it looks for, and the limits on how much it reads and how long it waits. The first
 * tests work on strings alone; the others run the probe against real listeners that answer, stay
 * silent, refuse or never complete the connection. Timed tests use a lower bound to prove that the
 * probe waited and an upper bound, with slack for slow machines, to prove that it stopped.
 */
#include "viewer/probe.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sys/descriptor_flags.hpp"
#include "sys/unique_fd.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackServer;

TEST(ProbeRequest, IsByteExact) {
    // The port is written into Host even when it is 80, where HTTP would allow leaving it out.
    EXPECT_EQ(probe_request(17872), "GET / HTTP/1.1\r\nHost: 127.0.0.1:17872\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(probe_request(80), "GET / HTTP/1.1\r\nHost: 127.0.0.1:80\r\nConnection: close\r\n\r\n");
}

TEST(AnswerHasMarker, FoldsAsciiCaseAndNeedsOneUnbrokenRun) {
    const struct {
        // A std::string rather than a C string, because one case starts with a NUL. Its length is
        // given as 26, one NUL and the 25 bytes of the marker; without it the string would end up
        // empty.
        std::string answer;
        bool found;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nx-orvane-local-only: true\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nX-ORVANE-LOCAL-ONLY: TRUE\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nX-Orvane-Local-Only: True\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\n\r\n<p>x-orvane-local-only: true</p>", true},  // in the body
        {"x-orvane-local-only:true", false},                                // no space
        {"x-orvane-local-only:  true", false},                              // two spaces
        {"x-orvane-local-only: false", false},
        {"x-orvane-local-only: tru", false},
        {"x-orvane-local-only:\ttrue", false},
        {"", false},
        {std::string("\0x-orvane-local-only: true", 26), true},  // bytes after a NUL still count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer_has_marker(c.answer), c.found) << '"' << c.answer << '"';
    }
}

TEST(ProbeViewer, SendsTheExactRequestAndFindsTheMarker) {
    // Declared before the server, which is given its address, so that it outlives the server. The
    // 204 status shows that the marker alone decides, not the status code.
    std::string request;
    LoopbackServer server(
        test_support::answer_with("HTTP/1.1 204 No Content\r\nX-Orvane-Local-Only: TRUE\r\n\r\n", &request));
    EXPECT_TRUE(probe_viewer(server.port()));
    EXPECT_EQ(request, probe_request(server.port()));
}

TEST(ProbeViewer, AnswersThatDoNotCount) {
    // The status line takes 17 bytes, so with this filler the marker starts after byte 2065,
    // wholly outside the 2048 that are looked at.
    const std::string filler(2048, 'a');
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"no marker", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"marker after the first 2048 bytes", "HTTP/1.1 200 OK\r\n" + filler + "x-orvane-local-only: true\r\n"},
        {"nothing at all", ""},
    };
    for (const auto& c : cases) {
        LoopbackServer server(test_support::answer_with(c.answer));
        EXPECT_FALSE(probe_viewer(server.port())) << c.name;
    }
}

TEST(ProbeViewer, LooksAtTheFirst2048BytesExactly) {
    const std::string marker(LOCAL_ONLY_MARKER);
    const std::string head = "HTTP/1.1 200 OK\r\n";
    // Filler so that the marker ends at byte `end` of the answer.
    const auto answer_ending_at = [&](std::size_t end) {
        // The filler is what remains of end after the head and the marker. The subtraction is
        // unsigned, so end must be at least the sum of both sizes or it wraps to a huge length.
        return head + std::string(end - marker.size() - head.size(), 'a') + marker + "\r\n\r\n";
    };
    const struct {
        std::size_t marker_end;
        bool found;
    } cases[] = {
        {2047, true},
        {2048, true},                   // its last byte is byte 2048
        {2049, false},                  // one byte of it past the limit
        {2048 + marker.size(), false},  // starts right after the limit
    };
    for (const auto& c : cases) {
        LoopbackServer server(test_support::answer_with(answer_ending_at(c.marker_end)));
        EXPECT_EQ(probe_viewer(server.port()), c.found) << "marker ending at byte " << c.marker_end;
    }
}

TEST(ProbeViewer, ReceivesOnlyOnce) {
    // The marker arrives in a second write, well after the first chunk.
    LoopbackServer server([](int connection) {
        test_support::answer_with("HTTP/1.1 200 OK\r\n")(connection);
        // Long enough for the probe to receive the first chunk on its own. A probe that kept
        // reading until the connection closed would find the marker and fail the test.
        std::this_thread::sleep_for(200ms);
        // The probe may have closed its end by the time this is sent. MSG_NOSIGNAL turns that into
        // an error return, which is ignored, instead of a SIGPIPE that would end the test program.
        const std::string rest = "x-orvane-local-only: true\r\n\r\n";
        (void)!::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    });
    EXPECT_FALSE(probe_viewer(server.port()));
}

TEST(ProbeViewer, NothingListeningIsFalseAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe_viewer(test_support::unused_port()));
    // Below even the 250 ms connect limit, so the refusal itself must have ended the probe, not a
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
}

// The receive limit, 1.5 s: a connection the kernel completed (in the
// backlog) that nobody answers.
TEST(ProbeViewer, SilentServerIsFalseAfterTheReceiveTimeout) {
    test_support::HeldPort silent;  // accepts in the backlog, never answers
    ASSERT_TRUE(silent.ok());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe_viewer(silent.port()));
    const auto took = std::chrono::steady_clock::now() - started;
    // Without the lower bound, a probe that gave up early on a slow viewer would pass unnoticed.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 2500ms);
}

// Whatever a listener does, a probe ends within its connect and receive
// limits: one whose backlog is full never completes the connection (the
// connect limit, 250 ms: false within 0.75 s), one that accepts and never
// answers holds the receive (1.5 s: false after 1.4 s, within 2.5 s).
TEST(ProbeViewer, EndsWithinItsLimitsWhateverTheListenerDoes) {
    {
        SCOPED_TRACE("backlog full");
        const sys::UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
        // The port stays zero, so the kernel picks a free one at bind; getsockname below writes it
        // back into the same address, which the clients then connect to.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Zero asks for the shortest backlog, but the kernel may still let some connections in, so
        // the loop below fills it by trial.
        ASSERT_EQ(::listen(listener.get(), 0), 0);
        socklen_t size = sizeof address;
        ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
        const auto port = ntohs(address.sin_port);
        // Connections nobody accepts, until one no longer completes.
        std::vector<sys::UniqueFd> queued;
        // The clients stay open in queued until the probe is over. The cap of 64 makes a system
        // whose backlog never fills fail the assertion below rather than loop forever.
        bool full = false;
        while (!full && queued.size() < 64) {
            sys::UniqueFd client(::socket(AF_INET, SOCK_STREAM, 0));
            // A blocking connect would hang on the very client that finds the backlog full; this
            // way the wait is left to poll, which has a limit.
            ASSERT_EQ(sys::set_non_blocking(client.get(), true), 0);
            (void)::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd waiting{client.get(), POLLOUT, 0};
            // poll returns 0 only when its 200 ms run out with nothing to report, that is, when
            // the connection is still pending. A completed or refused one makes it return 1, and
            // the loop goes on.
            full = ::poll(&waiting, 1, 200) == 0;
            queued.push_back(std::move(client));
        }
        ASSERT_TRUE(full) << "the backlog never filled";
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(probe_viewer(port));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 750ms);
    }
    {
        SCOPED_TRACE("accepts and never answers");
        // Declared before the server whose handler refers to it. The handler holds the accepted
        // connection open until this is set, so the probe sees neither data nor an end of the
        // stream.
        std::atomic<bool> done = false;
        LoopbackServer silent([&](int) {
            while (!done) std::this_thread::sleep_for(5ms);
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(probe_viewer(silent.port()));
        const auto took = std::chrono::steady_clock::now() - started;
        // Has to be set before the scope ends, as the handler loops until it sees it.
        done = true;
        EXPECT_GE(took, 1400ms);
        EXPECT_LT(took, 2500ms);
    }
}

TEST(ProbeViewer, AStopRequestEndsAHangingProbeAtOnce) {
    test_support::HeldPort silent;
    ASSERT_TRUE(silent.ok());
    // Outlives quit, whose thread sets it. It also stays set afterwards, which the second half of
    // the test relies on.
    StopFlag stop;
    const test_support::JoiningThread quit([&] {
        std::this_thread::sleep_for(200ms);
        stop.request();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe_viewer(silent.port(), stop));
    // The receive alone would wait 1.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    // Once requested, a probe finds nothing, even where a viewer answers.
    LoopbackServer viewer(test_support::answer_with("HTTP/1.1 200 OK\r\nx-orvane-local-only: true\r\n\r\n"));
    EXPECT_FALSE(probe_viewer(viewer.port(), stop));
    // The same viewer is found without the flag, so the false just before came from the stop
    // request and not from the server.
    EXPECT_TRUE(probe_viewer(viewer.port()));
}

TEST(ProbeViewer, IgnoresAnIpv6OnlyListener) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    // The port is left at zero, so a busy port cannot be the cause of a failure here.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    EXPECT_FALSE(probe_viewer(ntohs(address.sin6_port)));
    ::close(fd);
}

}  // namespace
}  // namespace orvane
