// A fake Orvane viewer for the tests: started the way the app starts the real
// one ("<program> [entry] viewer --port N --no-open"), it behaves as the test
// asks through its environment.
//
//   FAKE_VIEWER_MODE        answer (default) | no-marker | silent | exit | signal
//   FAKE_VIEWER_DELAY_MS    wait this long before listening (or exiting)
//   FAKE_VIEWER_EXIT_CODE   the status for mode exit
//   FAKE_VIEWER_SIGNAL      the signal for mode signal
//   FAKE_VIEWER_ON_TERM     die (default) | ignore | delay:<ms> (exit 0 that long after SIGTERM);
//                           in each case a SIGTERM received is recorded as "signal=15"
//   FAKE_VIEWER_RECORD      a file to write what the viewer saw into, as
//                           NUL-terminated "kind=value" records: arg, env, fd,
//                           sigpipe (default|ignored|handled), blocked (count of
//                           blocked signals), pid, request (CLOCK_MONOTONIC
//                           nanoseconds, the request line, " ua=" and the User-Agent),
//                           listening (CLOCK_MONOTONIC nanoseconds when it began to listen)
//   FAKE_VIEWER_PORT        the port when no "--port" argument is given
//   FAKE_VIEWER_OWNER       hidden: who holds its socket cannot be found by
//                           this user (run as root it becomes another user,
//                           "nobody"; otherwise, on Linux, not dumpable, so
//                           its /proc/<pid>/fd is not this user's to read;
//                           elsewhere it exits with 4)
//   FAKE_VIEWER_PAGE        a file whose bytes are the page served for every request
//                           (HTML), in place of the fake viewer's own
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hide_owner.hpp"

extern char** environ;

namespace {

volatile std::sig_atomic_t term_received = 0;
int record_fd = -1;  // the recorder's, for the signal handlers

// A handler may only write: the record is made in a fixed buffer.
void record_signal(int signal) {
    if (record_fd < 0) return;
    char record[] = "signal=00\0";
    record[7] = static_cast<char>('0' + signal / 10);
    record[8] = static_cast<char>('0' + signal % 10);
    (void)!::write(record_fd, record, sizeof record - 1);
}

void on_term_delay(int signal) {
    record_signal(signal);
    term_received = 1;
}

void on_term_ignore(int signal) { record_signal(signal); }

// Dies of the signal as with no handler, once it is on record.
void on_term_die(int signal) {
    record_signal(signal);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void handle(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    ::sigaction(signal, &action, nullptr);
}

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

int env_int(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

class Recorder {
public:
    Recorder() {
        if (const char* path = std::getenv("FAKE_VIEWER_RECORD")) {
            fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
    }
    void add(std::string_view kind, std::string_view value) const {
        if (fd_ < 0) return;
        std::string record(kind);
        record += '=';
        record += value;
        record += '\0';
        // One write per record, so records from several processes never interleave.
        (void)!::write(fd_, record.data(), record.size());
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

void record_start(const Recorder& recorder, int argc, char** argv) {
    recorder.add("pid", std::to_string(::getpid()));
    for (int i = 0; i < argc; ++i) recorder.add("arg", argv[i]);
    for (char** entry = environ; *entry; ++entry) recorder.add("env", *entry);

    // Descriptors open now, less the ones this program opened itself
    // (/dev/fd lists them on Linux and macOS alike).
    if (DIR* fds = ::opendir("/dev/fd")) {
        const int own = ::dirfd(fds);
        while (const dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != own && fd != recorder.fd()) recorder.add("fd", entry->d_name);
        }
        ::closedir(fds);
    }

    struct sigaction action{};
    ::sigaction(SIGPIPE, nullptr, &action);
    recorder.add("sigpipe", action.sa_handler == SIG_DFL   ? "default"
                            : action.sa_handler == SIG_IGN ? "ignored"
                                                           : "handled");
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    int count = 0;
    for (int s = 1; s < NSIG; ++s) count += sigismember(&blocked, s) == 1;  // a macro on macOS
    recorder.add("blocked", std::to_string(count));
}

std::uint16_t port_from(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--port") return static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    }
    return static_cast<std::uint16_t>(env_int("FAKE_VIEWER_PORT", 0));
}

void hide_owner() {
    if (::geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) std::_Exit(4);
        return;
    }
    if (!hide_descriptors()) std::_Exit(4);
}

long long monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string user_agent(std::string_view request) {
    constexpr std::string_view header = "\r\nuser-agent:";
    std::string lower(request);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(header);
    if (at == std::string::npos) return "";
    const std::size_t start = at + header.size();
    const std::size_t end = request.find("\r\n", start);
    std::string value(request.substr(start, end - start));
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
}

void answer(int fd, const std::string& mode, const Recorder& recorder) {
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    const std::string_view request(buffer, static_cast<std::size_t>(got));
    recorder.add("request", std::to_string(monotonic_ns()) + " " +
                                std::string(request.substr(0, request.find("\r\n"))) + " ua=" + user_agent(request));

    std::string body =
        "<!doctype html><html><head><title>Fake viewer</title></head>"
        "<body style=\"background:#1e6b3a;color:white\"><h1>Fake Orvane viewer</h1></body></html>";
    if (const char* page = std::getenv("FAKE_VIEWER_PAGE")) {
        std::ifstream file(page, std::ios::binary);
        body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::string response = "HTTP/1.1 200 OK\r\n";
    if (mode != "no-marker") response += "x-orvane-local-only: true\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
    (void)!::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
}

}  // namespace

int main(int argc, char** argv) {
    const Recorder recorder;
    // The SIGTERM handling is in place before anything is on record, so that
    // a test that saw the start on record sees the signal too.
    record_fd = recorder.fd();
    const std::string on_term_mode = env_or("FAKE_VIEWER_ON_TERM", "die");
    int term_delay_ms = -1;
    if (on_term_mode == "ignore") {
        handle(SIGTERM, &on_term_ignore);
    } else if (on_term_mode.starts_with("delay:")) {
        term_delay_ms = std::atoi(on_term_mode.c_str() + 6);
        handle(SIGTERM, &on_term_delay);
    } else {
        handle(SIGTERM, &on_term_die);
    }
    record_start(recorder, argc, argv);
    if (env_or("FAKE_VIEWER_OWNER", "") == "hidden") hide_owner();

    const std::string mode = env_or("FAKE_VIEWER_MODE", "answer");
    sleep_ms(env_int("FAKE_VIEWER_DELAY_MS", 0));
    if (mode == "exit") return env_int("FAKE_VIEWER_EXIT_CODE", 1);
    if (mode == "signal") {
        const int sig = env_int("FAKE_VIEWER_SIGNAL", SIGKILL);
        std::signal(sig, SIG_DFL);
        ::raise(sig);
        return 120;
    }

    // Close-on-exec, though nothing here starts a program.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(listener, F_SETFD, FD_CLOEXEC);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_from(argc, argv));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
        return 3;
    }

    recorder.add("listening", std::to_string(monotonic_ns()));

    std::vector<int> held;  // connections a silent viewer keeps open
    for (;;) {
        if (term_received) {
            sleep_ms(term_delay_ms);
            return 0;
        }
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        ::fcntl(connection, F_SETFD, FD_CLOEXEC);
        if (mode == "silent") {
            held.push_back(connection);
            continue;
        }
        answer(connection, mode, recorder);
        ::close(connection);
    }
}
