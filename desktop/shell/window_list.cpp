/*
 * Keeps the open windows in a vector in creation order and decides when the last one closing ends
 * the run. Lookups are linear searches by label or handle, and a handle not listed gives an empty
 * result or no change. remove() and ready_delivered() share phase_ and closed_before_ready_, so
 * that the end of the run is reported by one of them, depending on whether Ready came first.
 */
#include "shell/window_list.hpp"

#include <algorithm>
#include <utility>

namespace orvane::shell {

std::expected<void, std::string> WindowList::check_label(std::string_view label) const {
    if (std::ranges::any_of(windows_, [&](const Entry& entry) { return entry.label == label; })) {
        return std::unexpected("a window with the label \"" + std::string(label) + "\" already exists");
    }
    return {};
}

// Does not check for a duplicate label: check_label has to be asked first.
void WindowList::add(std::string label, Handle window) { windows_.push_back({std::move(label), window, {}, {}}); }

bool WindowList::remove(Handle window) {
    const auto erased = std::erase_if(windows_, [&](const Entry& entry) { return entry.window == window; });
    // An unknown handle must not end the run, even when the list is already empty.
    if (erased == 0 || !windows_.empty()) return false;
    if (phase_ == Phase::Starting) closed_before_ready_ = true;
    return phase_ == Phase::Running;
}

bool WindowList::ready_delivered() {
    phase_ = Phase::Running;
    // The list is looked at again because a window may have opened after the last one closed, and
    // then the run goes on.
    return std::exchange(closed_before_ready_, false) && windows_.empty();
}

bool WindowList::contains(Handle window) const {
    return std::ranges::any_of(windows_, [&](const Entry& entry) { return entry.window == window; });
}

WindowList::Handle WindowList::find(std::string_view label) const {
    const auto found = std::ranges::find(windows_, label, &Entry::label);
    return found != windows_.end() ? found->window : nullptr;
}

// The view points into the entry, so copy it before windows are added or removed.
std::string_view WindowList::label(Handle window) const {
    const auto found = std::ranges::find(windows_, window, &Entry::window);
    return found != windows_.end() ? std::string_view(found->label) : std::string_view();
}

void WindowList::set_home(Handle window, std::string home) {
    const auto found = std::ranges::find(windows_, window, &Entry::window);
    if (found != windows_.end()) found->home = std::move(home);
}

std::string_view WindowList::home(Handle window) const {
    const auto found = std::ranges::find(windows_, window, &Entry::window);
    return found != windows_.end() ? std::string_view(found->home) : std::string_view();
}

void WindowList::set_page_detail(Handle window, std::string detail) {
    const auto found = std::ranges::find(windows_, window, &Entry::window);
    if (found != windows_.end()) found->page_detail = std::move(detail);
}

std::string_view WindowList::page_detail(Handle window) const {
    const auto found = std::ranges::find(windows_, window, &Entry::window);
    return found != windows_.end() ? std::string_view(found->page_detail) : std::string_view();
}

// A copy of the handles, so the caller can close windows while going through it.
std::vector<WindowList::Handle> WindowList::windows() const {
    std::vector<Handle> handles;
    handles.reserve(windows_.size());
    for (const Entry& entry : windows_) handles.push_back(entry.window);
    return handles;
}

}  // namespace orvane::shell
