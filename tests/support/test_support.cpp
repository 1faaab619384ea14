#include "test_support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace orvane::testing {
namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Restore permissions a test may have taken away, then remove.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, const std::string& content, bool executable) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

namespace {

int listen_on(std::uint16_t port, std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Connections of earlier tests may linger in TIME_WAIT on these ports.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    bound = ntohs(address.sin_port);
    return fd;
}

}  // namespace

HeldPort::HeldPort(std::uint16_t port) { fd_ = listen_on(port, port_); }
HeldPort::~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
}
HeldPort::HeldPort(HeldPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(std::exchange(other.port_, 0)) {}

std::uint16_t unused_port() { return HeldPort().port(); }

std::optional<std::uint16_t> free_port_run(int count, std::uint16_t from) {
    for (unsigned base = from; base + static_cast<unsigned>(count) < 65535; base += static_cast<unsigned>(count)) {
        bool all_free = true;
        for (int i = 0; i < count && all_free; ++i) {
            all_free = HeldPort(static_cast<std::uint16_t>(base + static_cast<unsigned>(i))).ok();
        }
        if (all_free) return static_cast<std::uint16_t>(base);
    }
    return std::nullopt;
}

ScriptedServer::ScriptedServer(std::function<void(int)> respond, std::uint16_t port) {
    listener_ = listen_on(port, port_);
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) std::abort();
    thread_ = std::thread([this, respond = std::move(respond)] {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            respond(connection);
            ::close(connection);
        }
    });
}

ScriptedServer::~ScriptedServer() {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::function<void(int)> answer_with(std::string answer, std::string* request_seen) {
    return [answer = std::move(answer), request_seen](int connection) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        if (request_seen) *request_seen = request;
        (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    };
}

Records read_records(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Records records;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        const std::string record = all.substr(start, end - start);
        start = end == std::string::npos ? all.size() : end + 1;
        const std::size_t equals = record.find('=');
        const std::string kind = record.substr(0, equals);
        std::string value = record.substr(equals + 1);
        if (kind == "arg") records.args.push_back(std::move(value));
        else if (kind == "env") records.env.push_back(std::move(value));
        else if (kind == "fd") records.fds.push_back(std::move(value));
        else if (kind == "request") records.requests.push_back(std::move(value));
        else if (kind == "sigpipe") records.sigpipe = value;
        else if (kind == "blocked") records.blocked = value;
        else if (kind == "pid") records.pids.push_back(std::atoi(value.c_str()));
    }
    return records;
}

std::string fake_viewer_path() { return ORVANE_FAKE_VIEWER; }

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

namespace {

std::vector<std::string> nul_separated(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> items;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        items.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

}  // namespace

std::vector<pid_t> child_processes(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: comm may hold blanks, so read after ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

std::vector<std::string> process_arguments(pid_t pid) {
    return nul_separated("/proc/" + std::to_string(pid) + "/cmdline");
}

std::vector<std::string> process_environment(pid_t pid) {
    return nul_separated("/proc/" + std::to_string(pid) + "/environ");
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

}  // namespace orvane::testing
