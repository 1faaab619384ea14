// A small HTTP server on 127.0.0.1 that stands in for a remote site: it
// serves fixed resources and counts the requests for each path.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace orvane::shell::testing_gui {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();
    int get() const { return fd_; }

private:
    int fd_;
};

class LoopbackServer {
public:
    struct Resource {
        std::string content_type;
        std::string body;
    };

    explicit LoopbackServer(std::map<std::string, Resource> resources);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string origin() const;  // "http://127.0.0.1:<port>"
    int requests(const std::string& path) const;

private:
    void serve();
    void answer(int client);

    std::map<std::string, Resource> resources_;
    Fd listener_;
    Fd stop_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, int> requests_;
    std::thread thread_;
};

}  // namespace orvane::shell::testing_gui
