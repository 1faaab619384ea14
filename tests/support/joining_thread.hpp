// A thread that is joined when its owner goes or gets another one.
#pragma once

#include <thread>
#include <utility>

namespace orvane::test_support {

class JoiningThread {
public:
    JoiningThread() = default;
    template <typename Function>
    explicit JoiningThread(Function&& function) : thread_(std::forward<Function>(function)) {}
    JoiningThread(JoiningThread&&) noexcept = default;
    JoiningThread& operator=(JoiningThread&& other) noexcept {
        join();
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~JoiningThread() { join(); }

    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace orvane::test_support
