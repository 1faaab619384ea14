// Listeners and HTTP servers on 127.0.0.1 for the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sys/pipe.hpp"
#include "sys/unique_fd.hpp"

namespace orvane::test_support {

// A TCP listener on 127.0.0.1 that accepts nothing by itself: connections
// complete in the kernel backlog, so the port counts as held.
class HeldPort {
public:
    explicit HeldPort(std::uint16_t port = 0);  // 0: any free port
    bool ok() const { return static_cast<bool>(fd_); }
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0;  // before fd_: the listen that makes fd_ sets it
    sys::UniqueFd fd_;
};

// A port nothing listens on (bound once to learn it, then released).
std::uint16_t unused_port();

// `count` consecutive ports from `from` up that are all free right now, below
// the ports the system hands out for connections; or nothing.
std::optional<std::uint16_t> free_port_run(int count, std::uint16_t from = 20000);

// A server on 127.0.0.1 that answers one connection at a time on its own
// thread. Either the test scripts the answer (`respond` gets each accepted
// socket), or the server stands in for a site: it serves fixed resources by
// path and counts the requests for each path.
class LoopbackServer {
public:
    struct Resource {
        std::string content_type;
        std::string body;
        std::string headers{};  // more header lines, each ending in "\r\n"
    };

    explicit LoopbackServer(std::function<void(int connection)> respond, std::uint16_t port = 0);
    explicit LoopbackServer(std::map<std::string, Resource> resources);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string origin() const;  // "http://127.0.0.1:<port>"
    // How many requests for `path` the server has read (serving resources).
    int requests(const std::string& path) const;

private:
    void start(std::function<void(int)> respond, std::uint16_t port);
    void serve_resource(int connection);

    std::map<std::string, Resource> resources_;
    mutable std::mutex mutex_;
    std::map<std::string, int> requests_;
    sys::UniqueFd listener_;
    sys::Pipe stop_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Reads one request (up to the blank line) and sends `answer` in one write.
std::function<void(int)> answer_with(std::string answer, std::string* request_seen = nullptr);

}  // namespace orvane::test_support
