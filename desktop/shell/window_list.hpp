// The live windows by label, the warmed-up web view that the next window
// takes over, and when a closing window ends the run: the same for every
// backend. Main thread only.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::shell {

class WindowList {
public:
    using Handle = void*;  // the toolkit's window or web view; the backend owns it

    // Whether a new window may take `label`: one label per live window.
    std::expected<void, std::string> check_label(std::string_view label) const;
    void add(std::string label, Handle window);
    // Takes a window out as it closes. True when it was the last one while
    // the loop runs and Ready has been delivered: the backend then delivers
    // ExitRequested and ends the loop. The last one closing before Ready (in
    // the setup hook) ends the run once Ready has been delivered instead.
    bool remove(Handle window);
    bool contains(Handle window) const;
    // The live window labelled `label` (nullptr: none), and a window's label
    // (empty: not listed).
    Handle find(std::string_view label) const;
    std::string_view label(Handle window) const;
    // A window's home (navigation_policy.hpp): set from its address when it
    // is made and from each external address loaded into it; empty for a
    // window not listed.
    void set_home(Handle window, std::string home);
    std::string_view home(Handle window) const;
    // The detail its shell page shows (AppPath::detail): set at each load of
    // the window, empty for an external address and for a window not listed.
    void set_page_detail(Handle window, std::string detail);
    std::string_view page_detail(Handle window) const;
    // The live windows, in the order they were made.
    std::vector<Handle> windows() const;
    bool empty() const { return windows_.empty(); }

    // The loop's course, as the backend sees it: started (the setup hook and
    // Ready still to come), Ready delivered, ended. ready_delivered() is true
    // when the last window closed before Ready: the backend then delivers
    // ExitRequested and ends the loop, so that Ready always comes first.
    void loop_started() {
        phase_ = Phase::Starting;
        closed_before_ready_ = false;
    }
    [[nodiscard]] bool ready_delivered();
    void loop_ended() { phase_ = Phase::Stopped; }
    bool running() const { return phase_ != Phase::Stopped; }

    // The view warm_up made, until the next window takes it over (nullptr: none).
    void keep_spare(Handle view) { spare_ = view; }
    Handle spare() const { return spare_; }
    Handle take_spare() { return std::exchange(spare_, nullptr); }

private:
    struct Entry {
        std::string label;
        Handle window;
        std::string home;
        std::string page_detail;
    };
    enum class Phase { Stopped, Starting, Running };
    std::vector<Entry> windows_;
    Phase phase_ = Phase::Stopped;
    bool closed_before_ready_ = false;
    Handle spare_ = nullptr;
};

}  // namespace orvane::shell
