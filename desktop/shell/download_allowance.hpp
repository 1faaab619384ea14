// How many downloads a page may start by itself: at most one per page load.
// A download the user's gesture asked for is never refused. The same for
// every backend: it tells what it sees, and refuses what this refuses.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvane::shell {

class DownloadAllowance {
public:
    // A user's gesture asked for `address` (a click, a form sent): a
    // download of it that follows is the user's.
    void gesture_to(std::string address) { gesture_address_ = std::move(address); }
    // A new page has taken the main frame: its load may start one download.
    void page_loaded() {
        gesture_address_.clear();
        without_gesture_ = 0;
    }
    // Whether a download of `address` may start now; a download it lets
    // start counts.
    bool allow(std::string_view address) {
        if (!gesture_address_.empty() && address == gesture_address_) {
            gesture_address_.clear();
            return true;
        }
        return without_gesture_++ == 0;
    }

private:
    std::string gesture_address_;
    int without_gesture_ = 0;
};

}  // namespace orvane::shell
