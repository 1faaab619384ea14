// The tasks that any thread hands to the main thread's event loop, the same
// for every backend. The backend supplies `wake`, which makes its loop call
// run() soon.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace orvane::shell {

class TaskQueue {
public:
    // `wake` is called from the posting thread, with the queue's lock held,
    // once each time a run becomes due: it only schedules, never runs.
    explicit TaskQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

    // From any thread: queues `task` after those posted before it. Dropped
    // once the queue is closed.
    void post(std::function<void()> task);

    // On the main thread, from what `wake` scheduled: runs the queued tasks
    // one at a time, each taken out under the lock and run without it, so a
    // task may post more; they run in this same call.
    void run();

    // On the main thread, when the loop ends: drops what is queued and all
    // that is posted from now on. True when a run was due and not yet made,
    // so that the backend may cancel what `wake` scheduled.
    bool close();

private:
    std::function<void()> wake_;
    std::mutex mutex_;  // guards the three below
    std::deque<std::function<void()>> tasks_;
    bool due_ = false;  // `wake` was called and run() has not emptied the queue since
    bool open_ = true;
};

}  // namespace orvane::shell
