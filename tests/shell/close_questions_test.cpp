// The app's questions before a close or a quit, as the user reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/close_questions.hpp"

namespace orvane::shell {
namespace {

TEST(CloseQuestions, NameTheWindowOrThePage) {
    EXPECT_EQ(leave_question("Orvane"), "Leave Orvane?");
    EXPECT_EQ(leave_question(""), "Leave this page?");
}

TEST(CloseQuestions, NameTheFirstRunningDownloadAndCountTheRest) {
    struct Case {
        std::vector<std::string> names;
        std::string text;
    };
    const Case cases[] = {
        {{"flows.json"}, "\u201cflows.json\u201d is still downloading."},
        {{"a.zip", "b.zip"}, "\u201ca.zip\u201d and 1 more download is still running."},
        {{"a.zip", "b.zip", "c.zip"}, "\u201ca.zip\u201d and 2 more downloads are still running."},
    };
    for (const Case& c : cases) EXPECT_EQ(downloads_running_question(c.names), c.text);
}

}  // namespace
}  // namespace orvane::shell
