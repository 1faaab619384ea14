/*
 * Reads back what a helper program recorded, asks the system about processes, polls for
 * conditions, and changes process-wide state for the length of a scope. Record files are split
 * into typed lists, whose timestamps can then be turned into moments and a median gap. The scoped
 * classes save the old signal action, stderr descriptor or environment variable in the constructor
 * and put it back in the destructor, so overlapping scopes on the same target must end in reverse
 * order.
 */
#include "test_support.hpp"

#include "sys/process_state.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace orvane::test_support {
namespace fs = std::filesystem;

Records read_records(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Records records;
    std::size_t start = 0;
    while (start < all.size()) {
        // Without a final NUL, `end` is npos; substr clamps the oversized count, so the last
        // record is still taken whole.
        const std::size_t end = all.find('\0', start);
        const std::string record = all.substr(start, end - start);
        start = end == std::string::npos ? all.size() : end + 1;
        // Only the first '=' splits, so "env=A=b" gives kind "env" and value "A=b".
        const std::size_t equals = record.find('=');
        const std::string kind = record.substr(0, equals);
        std::string value = record.substr(equals + 1);
        if (kind == "arg")
            records.args.push_back(std::move(value));
        else if (kind == "env")
            records.env.push_back(std::move(value));
        else if (kind == "fd")
            records.fds.push_back(std::move(value));
        else if (kind == "request")
            records.requests.push_back(std::move(value));
        else if (kind == "sigpipe")
            records.sigpipe = value;
        else if (kind == "blocked")
            records.blocked = value;
        else if (kind == "pid")
            records.pids.push_back(std::atoi(value.c_str()));
        else if (kind == "listening")
            records.listening.push_back(std::move(value));
        else if (kind == "signal")
            records.signals.push_back(std::atoi(value.c_str()));
    }
    return records;
}

std::chrono::nanoseconds record_time(const std::string& record) {
    return std::chrono::nanoseconds(std::strtoll(record.c_str(), nullptr, 10));
}

std::chrono::nanoseconds median_gap(const std::vector<std::chrono::nanoseconds>& moments) {
    if (moments.size() < 2) return {};
    std::vector<std::chrono::nanoseconds> gaps;
    for (std::size_t i = 1; i < moments.size(); ++i) gaps.push_back(moments[i] - moments[i - 1]);
    // An even number of gaps takes the upper middle one: moments 0, 10, 40 give gaps 10 and 30,
    // index 1, so 30.
    const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::ranges::nth_element(gaps, middle);
    return *middle;
}

std::string fake_viewer_path() { return ORVANE_FAKE_VIEWER; }

std::string orphan_guard_path() { return ORVANE_ORPHAN_GUARD; }

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

bool process_running(pid_t pid) {
    const auto state = sys::process_state(pid);
    return state && !state->ended;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so even a zero timeout gets one check.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

StderrCapture::StderrCapture() {
    char path[] = "/tmp/orvane-stderr-XXXXXX";
    const int fd = ::mkostemp(path, O_CLOEXEC);
    file_ = path;
    // Text buffered before the capture must go to the old stream, not into the file.
    std::fflush(stderr);
    // The saved copy is close-on-exec, while dup2 leaves descriptor 2 inheritable, so programs
    // started meanwhile write to the file.
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0) {
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
}

StderrCapture::~StderrCapture() {
    // Flushed while descriptor 2 still points at the file, or captured text would come out on the
    // restored stream.
    std::fflush(stderr);
    if (saved_ >= 0) {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    std::filesystem::remove(file_);
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> StderrCapture::lines_starting(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
}

ScopedSignalAction::ScopedSignalAction(int signal, void (*handler)(int)) : signal_(signal) {
    // Zeroed flags mean no SA_RESTART, so a handler can make a blocking call fail with EINTR.
    struct sigaction action{};
    action.sa_handler = handler;
    ::sigaction(signal, &action, &saved_);
}

ScopedSignalAction::~ScopedSignalAction() { ::sigaction(signal_, &saved_, nullptr); }

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string because setenv may invalidate getenv's pointer; an empty `saved_` means
    // the variable was unset, which differs from set but empty.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (saved_)
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace orvane::test_support
