/*
 * Exercises the loopback socket helpers against small in-process servers. A connected socket goes
 * through sending and receiving to the end of the stream, then through a peer that hangs up, then
 * through receives that end by timeout or by a byte on a wake pipe. Failures are checked as errno
 * values, so the tests pin which code a caller sees for each ending.
 */
#include "sys/tcp.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <string>

#include "sys/pipe.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// SIGPIPE at its default action for one scope, so a write that raised it
// would end the test program.
class DefaultSigpipe {
public:
    // signal() returns the action it replaces, which the destructor puts back.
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
        const auto received = sys::receive(socket.get(), buffer, 1s);
        ASSERT_TRUE(received) << received.error();
        // Zero bytes means the server closed its side. The 24-byte answer takes at least three
        // receives into 8 bytes, then this one.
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
    // The first sends can succeed, as the kernel buffers them before the hang-up is noticed.
    // Repeating with 5 ms pauses gives the error time to surface, for about a second at least.
    for (int i = 0; i < 200 && error == 0; ++i) {
        error = sys::send_all(socket.get(), chunk);
        if (error == 0) std::this_thread::sleep_for(5ms);
    }
    // Which of the two comes back depends on how far the connection's teardown has got.
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
}

TEST(LoopbackTcp, AReceiveEndsAtItsTimeoutOrWhenWoken) {
    std::atomic<bool> done = false;
    test_support::LoopbackServer server([&](int) {
        while (!done) std::this_thread::sleep_for(5ms);  // holds the connection, says nothing
    });
    auto wake = sys::open_pipe();
    ASSERT_TRUE(wake);
    // The woken case stands last: nothing in this test reads its byte back out of the shared pipe,
    // so a quiet case after it could find the pipe readable.
    const struct {
        const char* name;
        int wake_fd;
        bool woken;  // the wake pipe is written 100 ms in
        int error;
    } cases[] = {
        {"timeout", -1, false, EAGAIN},
        {"quiet wake pipe", wake->read_end.get(), false, EAGAIN},
        {"woken", wake->read_end.get(), true, ECANCELED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sys::UniqueFd socket = sys::connect_loopback(server.port(), 1s);
        ASSERT_TRUE(socket);
        test_support::JoiningThread waker([&] {
            std::this_thread::sleep_for(100ms);
            if (c.woken) {
                ASSERT_EQ(sys::write_byte(wake->write_end.get()), 0);
            }
        });
        std::array<char, 16> buffer{};
        const auto started = std::chrono::steady_clock::now();
        const auto received = sys::receive(socket.get(), buffer, 1500ms, c.wake_fd);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(received);
        EXPECT_EQ(received.error(), c.error);
        // Woken: well before the timeout; otherwise not before it.
        if (c.woken) {
            // The wake comes at about 100 ms, so 1400 ms leaves room for a slow machine and still
            // rules out the 1500 ms timeout.
            EXPECT_LT(took, 1400ms);
        } else {
            EXPECT_GE(took, 1500ms);
        }
    }
    // Lets the server's handler leave its loop.
    done = true;
}

}  // namespace
}  // namespace orvane
