/*
 * Hands tasks from posting threads to the loop, with due_ holding wake_ to one call until run()
 * has emptied the queue.
 */
#include "shell/task_queue.hpp"

#include <utility>

namespace orvane::shell {

void TaskQueue::post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    if (!open_) return;
    tasks_.push_back(std::move(task));
    if (!std::exchange(due_, true)) wake_();
}

void TaskQueue::run() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                // Cleared under the same lock that found the queue empty, so a post arriving just
                // afterwards calls wake_ again.
                due_ = false;
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

bool TaskQueue::close() {
    std::deque<std::function<void()>> dropped;  // destroyed after the lock is released
    const std::lock_guard lock(mutex_);
    open_ = false;
    dropped.swap(tasks_);
    return std::exchange(due_, false);
}

}  // namespace orvane::shell
