#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <utility>

#include "sys/descriptor_flags.hpp"

namespace orvane::test_support {
namespace {

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::abort();
}

// On failure the result is empty and `bound` keeps its old value; `bound` is set only once the
// socket listens.
sys::UniqueFd listen_on(std::uint16_t port, std::uint16_t& bound) {
    sys::UniqueFd fd{::socket(AF_INET, SOCK_STREAM, 0)};
    if (!fd || sys::set_close_on_exec(fd.get()) != 0) return {};
    // Connections of earlier tests may linger in TIME_WAIT on these ports.
    const int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With port 0 the kernel picks the port at bind, so getsockname reads the address back to
    // learn which one it was.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd.get(), 64) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    bound = ntohs(address.sin_port);
    return fd;
}

// Reads up to the blank line that ends a request's head; false when the
// peer stops (or a receive time limit runs out) before that.
bool read_request(int connection, std::string& request) {
    char buffer[4096];
    // The whole text so far is searched, not just the last chunk, because the end mark may be
    // split between two receives.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

void send_all(int connection, std::string_view rest) {
    while (!rest.empty()) {
        // One send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // makes a closed peer an error result instead of a SIGPIPE that would end the test
        // process.
        const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace

HeldPort::HeldPort(std::uint16_t port) : fd_(listen_on(port, port_)) {}

// The temporary HeldPort lives until the port has been read, then closes its listener. The result
// is 0 when no listener could be opened.
std::uint16_t unused_port() { return HeldPort().port(); }

std::optional<std::uint16_t> free_port_run(int count, std::uint16_t from) {
    // The runs lie below the ports the system hands out for connections
    // (32768 and up on Linux, 49152 on macOS), so that no connection of the
    // machine's takes a port inside a run while a test holds it. Each test
    // process starts its search at a run of its own, so that tests running
    // side by side rarely look at the same ports.
    constexpr unsigned EPHEMERAL_START = 32768;
    const auto size = static_cast<unsigned>(count);
    // With count 10 and from 20000 there are (32768 - 20000) / 10 = 1276 runs, the last one
    // starting at 32750. When not even one run fits, runs is 0, which also keeps the modulo below
    // from dividing by zero.
    const unsigned runs = from + size < EPHEMERAL_START ? (EPHEMERAL_START - from) / size : 0;
    const unsigned first = runs == 0 ? 0 : static_cast<unsigned>(::getpid()) % runs;
    for (unsigned k = 0; k < runs; ++k) {
        // Process id 5000 starts at run 5000 % 1276 = 1172, so at port 31720. The search wraps
        // round after the last run, so each run is tried once.
        const unsigned base = from + ((first + k) % runs) * size;
        bool all_free = true;
        // Each probe is released before the next, so the answer holds for the moment of the search
        // only; the caller still has to bind the ports.
        for (unsigned i = 0; i < size && all_free; ++i) all_free = HeldPort(static_cast<std::uint16_t>(base + i)).ok();
        if (all_free) return static_cast<std::uint16_t>(base);
    }
    return std::nullopt;
}

LoopbackServer::LoopbackServer(std::function<void(int)> respond, std::uint16_t port) {
    start(std::move(respond), port);
}

// resources_ is filled before the thread starts and never changed afterwards, so the thread reads
// it without the lock.
LoopbackServer::LoopbackServer(std::map<std::string, Resource> resources) : resources_(std::move(resources)) {
    start([this](int connection) { serve_resource(connection); }, 0);
}

void LoopbackServer::start(std::function<void(int)> respond, std::uint16_t port) {
    listener_ = listen_on(port, port_);
    auto stop = sys::open_pipe();
    // Listener and pipe must both be in place before the thread starts, since it uses them from
    // its first poll.
    if (!listener_ || !stop) fail("loopback server");
    stop_ = *std::move(stop);
    thread_ = std::thread([this, respond = std::move(respond)] {
        for (;;) {
            pollfd watched[] = {{listener_.get(), POLLIN, 0}, {stop_.read_end.get(), POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) continue;
            // The stop pipe is looked at first, so connections still waiting in the backlog are
            // dropped once a stop is asked for.
            if (watched[1].revents != 0) return;
            // The socket is closed at the end of each pass, so respond only borrows it and must
            // not close it.
            const sys::UniqueFd connection{::accept(listener_.get(), nullptr, nullptr)};
            if (connection && sys::set_close_on_exec(connection.get()) == 0) respond(connection.get());
        }
    });
}

// The thread sees the stop byte only between connections, so this waits for a respond call in
// progress. The join must come before the members go, because the thread uses them.
LoopbackServer::~LoopbackServer() {
    if (sys::write_byte(stop_.write_end.get()) != 0) fail("loopback server stop");
    thread_.join();
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

int LoopbackServer::requests(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

void LoopbackServer::serve_resource(int connection) {
    // Without this five-second limit on a receive, a silent client would hold the only serving
    // thread, and the destructor's join with it.
    timeval limit{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    if (!read_request(connection, request)) return;
    // For "GET /a HTTP/1.1" the path is "/a". It is matched as sent, so a query string is part of
    // the key.
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method;
    std::string path;
    line >> method >> path;
    {
        // Counted before the answer goes out, so a client that has its answer is already in the
        // count. Paths that get a 404 count too.
        const std::lock_guard lock(mutex_);
        ++requests_[path];
    }
    const auto found = resources_.find(path);
    const std::string status = found == resources_.end() ? "404 Not Found" : "200 OK";
    const Resource resource = found == resources_.end() ? Resource{"text/plain", "not found"} : found->second;
    send_all(connection, "HTTP/1.1 " + status + "\r\nContent-Type: " + resource.content_type +
                             "\r\nContent-Length: " + std::to_string(resource.body.size()) + "\r\n" + resource.headers +
                             "Connection: close\r\n\r\n" + resource.body);
}

// The answer is sent even when the request breaks off early; request_seen then gets the part that
// came. The pointer is kept in the returned function, so its target must outlive the server that
// uses it.
std::function<void(int)> answer_with(std::string answer, std::string* request_seen) {
    return [answer = std::move(answer), request_seen](int connection) {
        std::string request;
        read_request(connection, request);
        if (request_seen) *request_seen = request;
        (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    };
}

}  // namespace orvane::test_support
