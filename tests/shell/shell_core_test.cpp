// What every backend shares, with no display and no toolkit: the task queue,
// the window list with its exit rule, and the page origin. The GTK build and
// the GNUstep check both build and run this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell/page_origin.hpp"
#include "shell/shell.hpp"
#include "shell/task_queue.hpp"
#include "shell/window_list.hpp"

namespace orvane::shell {
namespace {

TEST(TaskQueue, RunsTasksFromManyThreadsInEachThreadsOrderAndWakesOncePerRun) {
    int wakes = 0;  // under the queue's lock
    TaskQueue queue([&] { ++wakes; });
    std::vector<std::pair<int, int>> ran;  // (thread, sequence)
    constexpr int kThreads = 4;
    constexpr int kTasks = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) queue.post([&ran, t, i] { ran.emplace_back(t, i); });
        });
    }
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(wakes, 1);  // one run became due, however many tasks came
    queue.run();
    ASSERT_EQ(ran.size(), std::size_t{kThreads * kTasks});
    for (int t = 0; t < kThreads; ++t) {
        std::vector<int> order;
        for (const auto& [thread, sequence] : ran) {
            if (thread == t) order.push_back(sequence);
        }
        EXPECT_TRUE(std::ranges::is_sorted(order)) << "thread " << t;
    }
    queue.post([] {});
    EXPECT_EQ(wakes, 2);  // emptied by the run: the next post wakes again
}

TEST(TaskQueue, ATaskMayPostMoreWhichRunInTheSameRun) {
    int wakes = 0;
    TaskQueue queue([&] { ++wakes; });
    std::vector<std::string> log;
    queue.post([&] {
        log.push_back("first");
        queue.post([&] { log.push_back("posted by first"); });
    });
    queue.post([&] { log.push_back("second"); });
    queue.run();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "posted by first"}));
    EXPECT_EQ(wakes, 1);
}

TEST(TaskQueue, ClosingDropsWhatIsQueuedAndWhatComesAfter) {
    int wakes = 0;
    TaskQueue queue([&] { ++wakes; });
    int ran = 0;
    queue.post([&] { ++ran; });
    EXPECT_TRUE(queue.close());  // a run was due: the backend cancels it
    queue.post([&] { ++ran; });
    queue.run();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(queue.close());
}

TEST(WindowList, LabelsAreUniqueAmongLiveWindows) {
    WindowList windows;
    int first = 0;
    int second = 0;
    ASSERT_TRUE(windows.check_label("main"));
    windows.add("main", &first);
    const auto taken = windows.check_label("main");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "a window with the label \"main\" already exists");
    EXPECT_TRUE(windows.check_label("error"));
    windows.add("error", &second);
    EXPECT_EQ(windows.windows(), (std::vector<WindowList::Handle>{&first, &second}));
    windows.remove(&first);
    EXPECT_TRUE(windows.check_label("main"));  // free again once its window has gone
}

TEST(WindowList, FindsWindowsByLabelAndKeepsEachOnesHome) {
    WindowList windows;
    int first = 0;
    int second = 0;
    windows.add("main", &first);
    windows.add("error", &second);
    windows.set_home(&first, "http://127.0.0.1:5/");
    windows.set_home(&second, "orvane://localhost/error.html");
    EXPECT_EQ(windows.find("main"), &first);
    EXPECT_EQ(windows.find("error"), &second);
    EXPECT_EQ(windows.find("other"), nullptr);
    EXPECT_EQ(windows.label(&second), "error");
    EXPECT_EQ(windows.home(&first), "http://127.0.0.1:5/");
    windows.set_home(&first, "http://127.0.0.1:6/");
    EXPECT_EQ(windows.home(&first), "http://127.0.0.1:6/");
    EXPECT_EQ(windows.home(&second), "orvane://localhost/error.html");
    windows.remove(&first);
    EXPECT_EQ(windows.find("main"), nullptr);
    EXPECT_EQ(windows.label(&first), "");
    EXPECT_EQ(windows.home(&first), "");
}

TEST(WindowList, OnlyTheLastWindowClosingWhileTheLoopRunsEndsTheRun) {
    int a = 0;
    int b = 0;
    int unknown = 0;
    enum class Loop { NotStarted, Started, Ready, Ended };
    const struct {
        const char* name;
        Loop loop;
        std::vector<WindowList::Handle> closing;
        std::vector<bool> ends;
    } cases[] = {
        {"the last of two", Loop::Ready, {&a, &b}, {false, true}},
        {"in the other order", Loop::Ready, {&b, &a}, {false, true}},
        {"a window not listed", Loop::Ready, {&unknown, &a, &b}, {false, false, true}},
        {"the same one twice", Loop::Ready, {&a, &a, &b}, {false, false, true}},
        {"the loop not started", Loop::NotStarted, {&a, &b}, {false, false}},
        {"the loop ended", Loop::Ended, {&a, &b}, {false, false}},
        {"before Ready", Loop::Started, {&a, &b}, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowList windows;
        windows.add("a", &a);
        windows.add("b", &b);
        if (c.loop != Loop::NotStarted) windows.loop_started();
        if (c.loop == Loop::Ready || c.loop == Loop::Ended) {
            EXPECT_FALSE(windows.ready_delivered());
        }
        if (c.loop == Loop::Ended) windows.loop_ended();
        std::vector<bool> ends;
        for (auto* window : c.closing) ends.push_back(windows.remove(window));
        EXPECT_EQ(ends, c.ends);
        EXPECT_TRUE(windows.empty());
        EXPECT_EQ(windows.running(), c.loop == Loop::Started || c.loop == Loop::Ready);
    }
}

TEST(WindowList, TheLastWindowClosedBeforeReadyEndsTheRunOnceReadyHasBeenDelivered) {
    int a = 0;
    int b = 0;
    const struct {
        const char* name;
        std::vector<WindowList::Handle> closing;
        bool reopened;  // a window added again before Ready
        bool ends_at_ready;
    } cases[] = {
        {"all closed", {&a, &b}, false, true},
        {"one closed", {&a}, false, false},
        {"all closed, one opened again", {&a, &b}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowList windows;
        windows.loop_started();
        windows.add("a", &a);
        windows.add("b", &b);
        for (auto* window : c.closing) EXPECT_FALSE(windows.remove(window));
        if (c.reopened) windows.add("a", &a);
        EXPECT_EQ(windows.ready_delivered(), c.ends_at_ready);
        // Once: a later Ready (another run) starts afresh.
        windows.loop_ended();
        windows.loop_started();
        EXPECT_FALSE(windows.ready_delivered());
    }
}

TEST(WindowList, TheNextWindowTakesTheWarmedUpViewOnce) {
    WindowList windows;
    int view = 0;
    EXPECT_EQ(windows.take_spare(), nullptr);
    windows.keep_spare(&view);
    EXPECT_EQ(windows.spare(), &view);
    EXPECT_EQ(windows.take_spare(), &view);
    EXPECT_EQ(windows.take_spare(), nullptr);
}

// A page set of the origin: three pages (one with two nonce placeholders,
// one with the fields the origin fills in) and an image.
class PageOriginTest : public ::testing::Test {
protected:
    static std::span<const std::uint8_t> bytes(std::string_view text) {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    const std::string index_ = "<p>index</p>";
    const std::string styled_ = std::string("<style nonce=\"") + std::string(STYLE_NONCE_PLACEHOLDER) +
                                "\"></style><style nonce=\"" + std::string(STYLE_NONCE_PLACEHOLDER) + "\"></style>";
    const std::string png_ = std::string("\x89PNG\r\n\x1a\n\0\x01", 10);
    const std::string filled_ = "<p title=\"" + std::string(DETAIL_PLACEHOLDER) + "\">" +
                                std::string(DETAIL_PLACEHOLDER) + "</p><kbd>" + std::string(RELOAD_KEY_PLACEHOLDER) +
                                "</kbd>";
    const std::vector<EmbeddedFile> files_{
        {"/index.html", "text/html", bytes(index_)},
        {"/styled.html", "Text/HTML; charset=utf-8", bytes(styled_)},
        {"/icon.png", "image/png", bytes(png_)},
        {"/filled.html", "text/html", bytes(filled_)},
    };
    const std::string policy_ = "default-src 'self'; style-src 'self'";
    const PageOrigin origin_{Config{.product_name = "Test",
                                    .version = "1",
                                    .pages = files_,
                                    .content_security_policy = policy_,
                                    .default_window_icon = std::nullopt},
                             "Ctrl+<R>"};
};

TEST_F(PageOriginTest, AnswersByHostAndPath) {
    const struct {
        const char* host;
        const char* path;
        int status;
        const char* type;
        std::string body;
        std::string policy;
    } cases[] = {
        {"localhost", "/", 200, "text/html", index_, policy_},
        {"localhost", "", 200, "text/html", index_, policy_},
        {"localhost", "/index.html", 200, "text/html", index_, policy_},
        {"localhost", "/icon.png", 200, "image/png", png_, ""},  // no policy on what is not HTML
        {"localhost", "/missing.html", 404, "text/plain", "Not Found\n", ""},
        {"localhost", "/INDEX.html", 404, "text/plain", "Not Found\n", ""},
        {"localhost", "index.html", 404, "text/plain", "Not Found\n", ""},
        {"example.com", "/index.html", 404, "text/plain", "Not Found\n", ""},
        {"", "/index.html", 404, "text/plain", "Not Found\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.path);
        const auto answer = origin_.answer(c.host, c.path);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->content_type, c.type);
        EXPECT_EQ(answer->body, c.body);
        EXPECT_EQ(answer->policy, c.policy);
    }
}

TEST_F(PageOriginTest, EachAnswerOfAPageCarriesFreshNoncesInPageAndPolicy) {
    const std::regex nonce_attribute(R"re(nonce="(\d+)")re");
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        const auto answer = origin_.answer("localhost", "/styled.html");
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->content_type, "Text/HTML; charset=utf-8");
        std::vector<std::string> nonces;
        for (auto m = std::sregex_iterator(answer->body.begin(), answer->body.end(), nonce_attribute);
             m != std::sregex_iterator(); ++m) {
            nonces.push_back((*m)[1]);
        }
        ASSERT_EQ(nonces.size(), 2u);
        EXPECT_EQ(answer->policy,
                  "default-src 'self'; style-src 'self' 'nonce-" + nonces[0] + "' 'nonce-" + nonces[1] + "'");
        for (const auto& nonce : nonces) EXPECT_TRUE(seen.insert(nonce).second) << "nonce " << nonce << " again";
    }
}

// The detail is the one the window was given, and goes in as text, as the
// reload key's name does; a placeholder inside the detail stays text.
TEST_F(PageOriginTest, FillsInTheWindowsDetailAndTheReloadKeyAsText) {
    const struct {
        const char* detail;  // the window's
        std::string shown;   // as the page holds it
    } cases[] = {
        {"", ""},
        {"exit status: 1", "exit status: 1"},
        {"signal: 9 (SIGKILL)", "signal: 9 (SIGKILL)"},
        {"<b>\"x\" & 'y'", "&lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;"},
        {"detail=100%25", "detail=100%25"},  // nothing is decoded
        {"__ORVANE_STYLE_NONCE__", "__ORVANE_STYLE_NONCE__"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        const std::string detail = c.detail;
        const auto answer = origin_.answer("localhost", "/filled.html", detail);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->body, "<p title=\"" + c.shown + "\">" + c.shown + "</p><kbd>Ctrl+&lt;R&gt;</kbd>");
        EXPECT_EQ(answer->policy, policy_);
    }
    // A page without the fields is served as it is, whatever the query.
    const auto plain = origin_.answer("localhost", "/index.html", "detail=x");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->body, index_);
}

// What the app puts in a query comes back from it as it was, and stays one
// parameter: separators, spaces, pluses, escapes and bytes beyond ASCII.
TEST(QueryValue, ComesBackFromTheQueryAsItWas) {
    for (const std::string value : {"", "exit status: 1", "signal: 9 (SIGKILL)", "a&detail=b", "1+1 = 2", "100%25",
                                    "no answer on 127.0.0.1:17872", "caf\xc3\xa9 \x01\x7f"}) {
        SCOPED_TRACE(value);
        const std::string encoded = query_value(value);
        EXPECT_EQ(encoded.find_first_of("&=+ #?"), std::string::npos) << encoded;
        EXPECT_EQ(query_parameter("x=1&detail=" + encoded + "&y=2", "detail"), value);
    }
    EXPECT_EQ(query_value("a b:~"), "a%20b%3A~");
}

TEST(IsHtmlType, TakesParametersAndAnyCase) {
    const struct {
        const char* type;
        bool html;
    } cases[] = {
        {"text/html", true},   {"TEXT/HTML", true}, {"text/html; charset=utf-8", true}, {"text/html ;x", true},
        {"text/htmlx", false}, {"text/htm", false}, {"application/xhtml+xml", false},   {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_html_type(c.type), c.html) << c.type;
}

}  // namespace
}  // namespace orvane::shell
