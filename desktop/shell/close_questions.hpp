// What the app asks before a window closes or the app quits, in its own
// words, the same on every backend: whether to leave a page that holds what
// the user has not saved (the page's own text is never shown, as browsers
// do not show it), and whether to quit while downloads are still running.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvane::shell {

// "Leave <title>?" for a window titled `title`; "Leave this page?" for an
// empty title, as when the page asks on its own (a reload, a link away).
std::string leave_question(std::string_view title);
inline constexpr std::string_view LEAVE_DETAIL = "Changes you made may not be saved.";
inline constexpr std::string_view STAY_ANSWER = "Stay";
inline constexpr std::string_view LEAVE_ANSWER = "Leave";

// For the names of the downloads still running, oldest first (one at
// least): "“report.pdf” is still downloading.", or with more than one
// "“report.pdf” and 2 more downloads are still running.".
std::string downloads_running_question(std::span<const std::string> names);
inline constexpr std::string_view DOWNLOADS_RUNNING_DETAIL =
    "If you quit now, what has not finished downloading is removed.";
inline constexpr std::string_view WAIT_ANSWER = "Wait";
inline constexpr std::string_view QUIT_ANYWAY_ANSWER = "Quit anyway";

}  // namespace orvane::shell
