/*
 * Runs a program as a child process with a chosen environment and signal state, and works its
 * windows through the xdotool and wmctrl commands. The constructor sends the child's standard
 * error to a temporary file, which standard_error() reads back and the destructor removes.
 * wait_for_exit() reaps the child and stores its status; the destructor kills and reaps the child
 * only while no status is stored.
 */
#include "app_harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "sys/process.hpp"
#include "sys/unique_fd.hpp"

namespace orvane::test_support {

using namespace std::chrono_literals;

std::string desktop_binary() { return ORVANE_DESKTOP_BINARY; }
std::filesystem::path staged_bundle() { return ORVANE_STAGED_BUNDLE; }

namespace {

// posix_spawn with `blocked` as the child's signal mask (the app's own spawn
// always hands its children an empty one) and standard error on `error`.
pid_t spawn_with_mask(const std::string& program, const std::vector<std::string>& env, const std::vector<int>& blocked,
                      int error) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    for (const int signal : blocked) sigaddset(&mask, signal);
    posix_spawnattr_setsigmask(&attributes, &mask);
    // The mask set above takes effect only with this flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The duplicate doesn't inherit close-on-exec, so it stays open in the child even though the
    // original descriptor is closed there.
    posix_spawn_file_actions_adddup2(&files, error, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    // The pointers borrow from env, which must stay unchanged until posix_spawn returns; the list
    // has to end in a null pointer.
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number, and pid is unspecified after a failure, hence the reset
    // to -1.
    if (posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

}  // namespace

AppProcess::AppProcess(const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
                       std::string program, const std::vector<int>& ignored, const std::vector<int>& blocked) {
    std::vector<std::string> env;
    for (const std::string& entry : sys::current_environment()) {
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        // Drops each inherited variable that is named in the changes. The next loop adds back
        // those with a value, so one without a value ends up unset and none appears twice.
        for (const auto& change : environment) changed = changed || change.first == name;
        if (!changed) env.push_back(entry);
    }
    for (const auto& [name, value] : environment) {
        if (value) env.push_back(name + "=" + *value);
    }
    // A writable array, because mkostemp replaces the X's in place; the path is copied only
    // afterwards.
    char stderr_template[] = "/tmp/orvane-app-stderr-XXXXXX";
    const sys::UniqueFd stderr_fd{::mkostemp(stderr_template, O_CLOEXEC)};
    stderr_file_ = stderr_template;
    // Ignored here for the start alone: an ignored disposition survives the
    // exec. (This process has no child that could end meanwhile.)
    std::vector<std::unique_ptr<ScopedSignalAction>> ignoring;
    for (const int signal : ignored) ignoring.push_back(std::make_unique<ScopedSignalAction>(signal, SIG_IGN));
    if (!blocked.empty()) {
        pid_ = spawn_with_mask(program, env, blocked, stderr_fd.get());
        return;
    }
    const auto started = sys::spawn({.program = program,
                                     .arguments = {program},
                                     .environment = env,
                                     .error = sys::Stream::Descriptor,
                                     .error_descriptor = stderr_fd.get()});
    pid_ = started ? *started : -1;
}

AppProcess::~AppProcess() {
    // A pid of -1 must not reach kill, which would then signal every process this user may signal.
    // Once a status is stored the child is reaped and its pid may belong to another process.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(stderr_file_);
}

std::vector<WindowInfo> AppProcess::windows() const {
    std::vector<WindowInfo> result;
    std::istringstream ids(
        command_output("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null"));
    for (std::string id; ids >> id;) {
        WindowInfo info{id, {}, 0, 0};
        info.name = command_output("xdotool getwindowname " + id + " 2>/dev/null");
        if (!info.name.empty() && info.name.back() == '\n') info.name.pop_back();
        std::istringstream geometry(command_output("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
        for (std::string line; std::getline(geometry, line);) {
            // Skips the six characters of the key: "WIDTH=800" gives 800. The height's key has
            // seven.
            if (line.starts_with("WIDTH=")) info.width = std::atoi(line.c_str() + 6);
            if (line.starts_with("HEIGHT=")) info.height = std::atoi(line.c_str() + 7);
        }
        result.push_back(std::move(info));
    }
    return result;
}

std::optional<WindowInfo> AppProcess::wait_for_window(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Looks before checking the time, so even a zero timeout gets one look.
    do {
        if (auto found = windows(); !found.empty()) return found.front();
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

void AppProcess::press(const WindowInfo& window, const std::string& keys) const {
    // --sync waits for the window to become active, since the keys go to whichever window has the
    // focus.
    command_output("xdotool windowactivate --sync " + window.id + " >/dev/null 2>&1; xdotool key --clearmodifiers " +
                   keys);
}

void AppProcess::close_by_window_manager(const WindowInfo& window) const {
    // -i makes wmctrl take the argument as a window id instead of a title.
    command_output("wmctrl -i -c " + window.id);
}

std::optional<int> AppProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A child can be reaped only once, so the stored status answers later calls at once.
    while (!status_) {
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child still runs. The status is the raw wait
        // status, to be read with WIFEXITED, WEXITSTATUS and the like.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(10ms);
    }
    return status_;
}

std::string AppProcess::standard_error() const {
    // Opened afresh on each call, so a call while the program runs gets what it has written so
    // far.
    std::ifstream in(stderr_file_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace orvane::test_support
