#include "sys/tcp.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <string>

#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// SIGPIPE at its default action for one scope, so a write that raised it
// would end the test program.
class DefaultSigpipe {
public:
    DefaultSigpipe() { saved_ = ::signal(SIGPIPE, SIG_DFL); }
    ~DefaultSigpipe() { ::signal(SIGPIPE, saved_); }

private:
    void (*saved_)(int);
};

TEST(LoopbackTcp, TheConnectedSocketIsBlockingAndCloseOnExec) {
    test_support::LoopbackServer server(test_support::answer_with("HTTP/1.1 200 OK\r\n\r\nhello"));
    const sys::UniqueFd socket = sys::connect_loopback(server.port(), 1s);
    ASSERT_TRUE(socket);
    EXPECT_TRUE(::fcntl(socket.get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(::fcntl(socket.get(), F_GETFL) & O_NONBLOCK);

    ASSERT_EQ(sys::send_all(socket.get(), "GET / HTTP/1.1\r\n\r\n"), 0);
    std::string answer;
    std::array<char, 8> buffer{};  // smaller than the answer: several receives
    for (;;) {
        const auto received = sys::receive(socket.get(), buffer);
        ASSERT_TRUE(received) << received.error();
        if (*received == 0) break;
        answer.append(buffer.data(), *received);
    }
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\n\r\nhello");
}

TEST(LoopbackTcp, WritingToAClosedConnectionFailsWithoutSigpipe) {
    const DefaultSigpipe sigpipe;
    test_support::LoopbackServer server([](int connection) { ::shutdown(connection, SHUT_RDWR); });
    const sys::UniqueFd socket = sys::connect_loopback(server.port(), 1s);
    ASSERT_TRUE(socket);
    const std::string chunk(64 * 1024, 'x');
    int error = 0;
    for (int i = 0; i < 200 && error == 0; ++i) {
        error = sys::send_all(socket.get(), chunk);
        if (error == 0) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
}

TEST(LoopbackTcp, AReceiveEndsAtItsTimeout) {
    std::atomic<bool> done = false;
    test_support::LoopbackServer server([&](int) {
        while (!done) std::this_thread::sleep_for(5ms);  // holds the connection, says nothing
    });
    const sys::UniqueFd socket = sys::connect_loopback(server.port(), 1s);
    ASSERT_TRUE(socket);
    ASSERT_EQ(sys::set_receive_timeout(socket.get(), 200ms), 0);
    std::array<char, 16> buffer{};
    const auto started = std::chrono::steady_clock::now();
    const auto received = sys::receive(socket.get(), buffer);
    const auto took = std::chrono::steady_clock::now() - started;
    done = true;
    ASSERT_FALSE(received);
    EXPECT_TRUE(received.error() == EAGAIN || received.error() == EWOULDBLOCK);
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace orvane
