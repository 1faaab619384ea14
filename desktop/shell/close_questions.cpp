/*
 * Puts together the wording of the close and quit questions from a window title or a list of file
 * names.
 */
#include "shell/close_questions.hpp"

#include <string>

namespace orvane::shell {

std::string leave_question(std::string_view title) {
    if (title.empty()) return "Leave this page?";
    return "Leave " + std::string(title) + "?";
}

std::string downloads_running_question(std::span<const std::string> names) {
    const std::string first = "\u201c" + (names.empty() ? std::string() : names.front()) + "\u201d";
    if (names.size() <= 1) return first + " is still downloading.";
    // The first name is quoted and the rest only counted: two names give "and 1 more download is
    // still running."
    const std::size_t more = names.size() - 1;
    return first + " and " + std::to_string(more) + (more == 1 ? " more download is" : " more downloads are") +
           " still running.";
}

}  // namespace orvane::shell
