// Figures for the viewer-process core: the probe and the port choice.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "viewer/port.hpp"
#include "viewer/probe.hpp"

namespace {

// A minimal viewer on 127.0.0.1: answers every connection with the marker.
class BenchViewer {
public:
    // Port 0, left by the zeroed address, lets the kernel pick a free port, and getsockname then
    // reads it back. The socket already listens before the thread starts, so a client may connect
    // as soon as the constructor returns.
    BenchViewer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 128);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BenchViewer() {
        // The flag is set before the join, or serve() would never return. The descriptor is closed
        // last, so the thread cannot poll a number that was already given up.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        static const std::string answer = "HTTP/1.1 200 OK\r\nx-orvane-local-only: true\r\nContent-Length: 0\r\n\r\n";
        char buffer[1024];
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 50 ms limit bounds how long the destructor waits for an idle thread to notice
            // stop_.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            (void)!::recv(connection, buffer, sizeof buffer, 0);
            (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the destroying thread writes it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Binds to a kernel-chosen port without listening, then closes the socket and returns the number.
// A connection there finds no listener as long as no other program takes the port in the meantime.
std::uint16_t closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

void ProbeClosedPort(benchmark::State& state) {
    const std::uint16_t port = closed_port();
    for (auto _ : state) benchmark::DoNotOptimize(orvane::probe_viewer(port));
}
BENCHMARK(ProbeClosedPort)->Unit(benchmark::kMicrosecond);

void ProbeLiveViewer(benchmark::State& state) {
    const BenchViewer viewer;
    for (auto _ : state) {
        // A probe that misses marks the benchmark as an error, so its time is not reported as that
        // of a live viewer.
        if (!orvane::probe_viewer(viewer.port())) state.SkipWithError("the viewer did not answer");
    }
}
BENCHMARK(ProbeLiveViewer)->Unit(benchmark::kMicrosecond);

void ChoosePortFreePreferred(benchmark::State& state) {
    const std::uint16_t port = closed_port();
    for (auto _ : state) benchmark::DoNotOptimize(orvane::choose_viewer_port(port));
}
BENCHMARK(ChoosePortFreePreferred)->Unit(benchmark::kMicrosecond);

void AnswerHasMarker(benchmark::State& state) {
    std::string answer(2048, 'a');
    // The marker goes at the very end, so a scan from the front has to cross the whole answer. The
    // capitals make a match depend on ignoring case. The literal must stay as long as
    // LOCAL_ONLY_MARKER, or the answer is no longer the 2048 bytes counted below.
    answer.replace(2048 - orvane::LOCAL_ONLY_MARKER.size(), orvane::LOCAL_ONLY_MARKER.size(),
                   "X-ORVANE-LOCAL-ONLY: TRUE");
    for (auto _ : state) benchmark::DoNotOptimize(orvane::answer_has_marker(answer));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(AnswerHasMarker);

}  // namespace

BENCHMARK_MAIN();
