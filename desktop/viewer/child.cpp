#include "viewer/child.hpp"

#include <optional>
#include <string>
#include <thread>

#include "sys/exit_watch.hpp"
#include "sys/process.hpp"

namespace orvane {

bool ChildProcess::try_wait() {
    if (exit_status_ || lost_) return true;
    const auto checked = sys::try_wait(pid_);
    if (checked && *checked) exit_status_ = **checked;
    if (!checked && sys::is_no_such_child(checked.error())) lost_ = true;
    return exit_status_.has_value() || lost_;
}

void ChildProcess::wait() {
    if (exit_status_ || lost_) return;
    const auto status = sys::wait_blocking(pid_);
    if (status) exit_status_ = *status;
    if (!status && sys::is_no_such_child(status.error())) lost_ = true;
}

void ChildProcess::kill() {
    if (!exit_status_ && !lost_) (void)sys::kill_process(pid_);
}

void ChildProcess::resume() {
    if (!exit_status_ && !lost_) (void)sys::continue_process(pid_);
}

void terminate_child(ChildProcess& child, std::string_view termination_program) {
    // Ended already (a crash, or reaped by the system): nothing to ask.
    if (child.try_wait()) return;
    const sys::SpawnRequest request{
        .program = std::string(termination_program),
        .arguments = {std::string(termination_program), "-TERM", std::to_string(child.id())},
        .input = sys::Stream::Inherit,
    };
    // Whether the command starts, and how it ends, does not matter: the
    // checks below settle the process either way.
    if (const auto command = sys::spawn(request)) (void)sys::wait_blocking(*command);
    // A stopped process handles its TERM once it runs again.
    child.resume();

    const auto deadline = std::chrono::steady_clock::now() + STOP_GRACE_PERIOD;
    // Between the checks, wake when the process ends. The watch is opened
    // before the first check, so an end after that check cannot be missed.
    // Without a watch (the system has none), and after the watch has told of
    // an end the next check did not find, a check every STOP_POLL_INTERVAL.
    std::optional<sys::ExitWatch> watch;
    if (auto opened = sys::ExitWatch::open(child.id())) watch.emplace(std::move(*opened));
    while (std::chrono::steady_clock::now() < deadline) {
        if (child.try_wait()) return;
        if (watch) {
            const auto ended = watch->wait_until(deadline);
            if (!ended || *ended) watch.reset();
        } else {
            std::this_thread::sleep_for(STOP_POLL_INTERVAL);  // resumes after a signal for the time left
        }
    }
    child.kill();
    child.wait();
}

void ViewerChild::store_child(ChildProcess child) {
    const std::lock_guard lock(mutex_);
    slot_ = std::move(child);
}

void ViewerChild::stop_viewer() {
    const std::lock_guard lock(mutex_);
    std::optional<ChildProcess> child = std::exchange(slot_, std::nullopt);
    if (!child) return;
    terminate_child(*child);
}

bool ViewerChild::holds_child() {
    const std::lock_guard lock(mutex_);
    return slot_.has_value();
}

std::optional<sys::ExitWatch> ViewerChild::watch_child() {
    const std::lock_guard lock(mutex_);
    if (!slot_ || slot_->exit_status() || slot_->lost()) return std::nullopt;
    auto watch = sys::ExitWatch::open(slot_->id());
    if (!watch) return std::nullopt;
    return std::move(*watch);
}

std::optional<ChildProcess> ViewerChild::take_ended_child(pid_t pid) {
    const std::lock_guard lock(mutex_);
    if (!slot_ || slot_->id() != pid || !slot_->try_wait()) return std::nullopt;
    return std::exchange(slot_, std::nullopt);
}

std::optional<pid_t> ViewerChild::child_id() {
    const std::lock_guard lock(mutex_);
    if (!slot_) return std::nullopt;
    return slot_->id();
}

}  // namespace orvane
