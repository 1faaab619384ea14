// Downloads in a real WebKit: what becomes a download, where it lands, and
// that a download that cannot be saved is told to the user. GLib reads the
// Downloads folder from $XDG_CONFIG_HOME/user-dirs.dirs and keeps it, so this
// binary has a main of its own that gives the process a scratch home before
// anything of GLib runs; each test writes the folder it wants and makes GLib
// read it again.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "gui_support.hpp"
#include "loopback_server.hpp"
#include "scratch_dir.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/gtk/window.hpp"
#include "shell/shell.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

const std::string ATTACHMENT = "attachment; filename=\"report.txt\"";
const std::string REPORT = "first line\nsecond line\n";

// The scratch home that main() gives the process.
fs::path home() { return getenv("HOME"); }

// Points GLib's Downloads folder at `folder`, or leaves it unset.
void use_downloads_folder(const std::optional<fs::path>& folder) {
    const fs::path config = home() / ".config" / "user-dirs.dirs";
    fs::remove(config);
    if (folder) write_file(config, "XDG_DOWNLOAD_DIR=\"" + folder->string() + "\"\n");
    g_reload_user_special_dirs_cache();
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Counts the downloads of the default web context that have ended, however.
class DownloadWatch {
public:
    DownloadWatch()
        : handler_(g_signal_connect_data(gtk::web_context(), "download-started",
                                         reinterpret_cast<GCallback>(&on_started), this, nullptr, GConnectFlags{})) {}
    ~DownloadWatch() { g_signal_handler_disconnect(gtk::web_context(), handler_); }
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    bool wait_for(int count) {
        return spin_until([&] { return ended_ >= count; });
    }
    int started() const { return started_; }
    // Waits until `count` downloads in all have been saved.
    bool wait_for_saved(int count) {
        return spin_until([&] { return saved_ >= count; });
    }
    int failed() const { return failed_; }

private:
    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
        ++static_cast<DownloadWatch*>(data)->started_;
        g_signal_connect_data(download, "failed", reinterpret_cast<GCallback>(&on_failed), data, nullptr,
                              GConnectFlags{});
        g_signal_connect_data(download, "finished", reinterpret_cast<GCallback>(&on_finished), data, nullptr,
                              GConnectFlags{});
    }
    static void on_failed(WebKitDownload* download, GError*, gpointer data) {
        g_object_set_data(G_OBJECT(download), "test-failed", GINT_TO_POINTER(1));
        ++static_cast<DownloadWatch*>(data)->failed_;
    }
    // Comes after "failed" too.
    static void on_finished(WebKitDownload* download, gpointer data) {
        auto& watch = *static_cast<DownloadWatch*>(data);
        ++watch.ended_;
        if (g_object_get_data(G_OBJECT(download), "test-failed") == nullptr) ++watch.saved_;
    }

    gulong handler_;
    int started_ = 0;
    int ended_ = 0;
    int saved_ = 0;
    int failed_ = 0;
};

// The message dialogs on screen: their text and the window they belong to.
struct Message {
    std::string text;
    GtkWindow* parent = nullptr;
};
std::vector<Message> message_dialogs() {
    std::vector<Message> found;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        gchar* text = nullptr;
        g_object_get(item->data, "text", &text, nullptr);
        found.push_back({text != nullptr ? text : "", gtk_window_get_transient_for(GTK_WINDOW(item->data))});
        g_free(text);
    }
    g_list_free(toplevels);
    return found;
}

void close_message_dialogs() {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data)) gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CLOSE);
    }
    g_list_free(toplevels);
}

class Downloads : public testing::Test {
protected:
    static void SetUpTestSuite() {
        auto built = Builder().build(fixture_config());
        ASSERT_TRUE(built.has_value()) << built.error();
        app_.emplace(std::move(*built));
        ASSERT_TRUE(app_->create_window(window_options("downloads")));
        ASSERT_TRUE(LoadWatch(view()).wait_for(1));
    }
    static void TearDownTestSuite() { app_.reset(); }
    void TearDown() override {
        close_message_dialogs();
        spin_until([] { return message_dialogs().empty(); });
    }

    static GtkWindow* window() { return find_window("downloads"); }
    static WebKitWebView* view() { return find_web_view(window()); }

    // Loads `url` as the window's home, as the app loads the viewer.
    static bool open_home(const std::string& url) {
        LoadWatch loaded(view());
        return app_->load_window("downloads", ExternalUrl{url}) && loaded.wait_for(1);
    }
    // Follows the element as a user does: focused, then Return pressed.
    static void activate(const std::string& id) {
        const std::string focus = "document.getElementById('" + id + "').focus(); return document.activeElement.id;";
        ASSERT_TRUE(wait_for_result(view(), focus, id));
        send_key(window(), GDK_KEY_Return, GdkModifierType{});
    }

    // Navigates the view to `url` and waits until the `count`-th download of
    // this watch has ended, and the navigation too: it ends, interrupted,
    // when it turns into a download, maybe after the download itself.
    static bool navigate_and_wait(DownloadWatch& watch, const std::string& url, int count) {
        LoadWatch navigation(view());
        gtk::load_own(view(), url);
        return watch.wait_for(count) && navigation.wait_for(1);
    }

    ScratchDir scratch_;
    static std::optional<App> app_;
};

std::optional<App> Downloads::app_;

TEST_F(Downloads, TheSameAttachmentTwiceLandsAsTwoFilesAndOverwritesNothing) {
    const fs::path folder = scratch_ / "Saved here";  // made by the first download
    use_downloads_folder(folder);
    LoopbackServer server({{"/report", {"text/plain", REPORT, "Content-Disposition: " + ATTACHMENT + "\r\n"}}});
    DownloadWatch watch;
    ASSERT_TRUE(navigate_and_wait(watch, server.origin() + "/report", 1));
    ASSERT_TRUE(navigate_and_wait(watch, server.origin() + "/report", 2));
    EXPECT_EQ(watch.failed(), 0);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"report.txt", "report (1).txt"}));
    EXPECT_EQ(read_file(folder / "report.txt"), REPORT);
    EXPECT_EQ(read_file(folder / "report (1).txt"), REPORT);
    EXPECT_TRUE(message_dialogs().empty());
}

TEST_F(Downloads, AttachmentsUnshowableTypesAndDownloadLinksAreSaved) {
    const fs::path folder = scratch_ / "Downloads";
    use_downloads_folder(folder);
    LoopbackServer server({
        {"/page",
         {"text/html", "<p>an attached page</p>", "Content-Disposition: attachment; filename=\"page.html\"\r\n"}},
        {"/data.bin", {"application/x-orvane-data", "\x01\x02\x03"}},
        {"/links.html", {"text/html", "<a id=\"named\" href=\"/notes\" download=\"named.txt\">notes</a>"}},
        {"/notes", {"text/plain", "notes"}},
        // A name that tries to leave the folder keeps only its last part.
        {"/escape", {"text/plain", "escape", "Content-Disposition: attachment; filename=\"../../escaped.txt\"\r\n"}},
    });
    DownloadWatch watch;
    ASSERT_TRUE(navigate_and_wait(watch, server.origin() + "/page", 1));
    ASSERT_TRUE(navigate_and_wait(watch, server.origin() + "/data.bin", 2));
    // A download link of the window's own origin (its home from now on): a
    // link to another origin would go to the user's browser instead.
    {
        LoadWatch loaded(view());
        ASSERT_TRUE(app_->load_window("downloads", ExternalUrl{server.origin() + "/links.html"}));
        ASSERT_TRUE(loaded.wait_for(1));
    }
    ASSERT_TRUE(evaluate(view(), "document.getElementById('named').click(); return 'clicked';"));
    ASSERT_TRUE(watch.wait_for(3));
    ASSERT_TRUE(navigate_and_wait(watch, server.origin() + "/escape", 4));
    EXPECT_EQ(watch.failed(), 0);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"page.html", "data.bin", "named.txt", "escaped.txt"}));
    EXPECT_EQ(read_file(folder / "page.html"), "<p>an attached page</p>");
    EXPECT_EQ(read_file(folder / "data.bin"), "\x01\x02\x03");
    EXPECT_EQ(read_file(folder / "named.txt"), "notes");
    // What the view can show, it shows.
    ASSERT_TRUE(load(view(), server.origin() + "/notes"));
    EXPECT_EQ(evaluate(view(), "return document.body.textContent;"), "notes");
    EXPECT_EQ(names_in(folder).size(), 4U);
}

// What a page makes itself and offers as a download (a link with download to
// a data: or a blob: address) is saved like any other download.
TEST_F(Downloads, DataAndBlobDownloadLinksSaveTheirBytes) {
    const fs::path folder = scratch_ / "Downloads";
    use_downloads_folder(folder);
    LoopbackServer server({
        {"/export",
         {"text/html",
          "<a id='data' download='flows.json' href='data:application/json,%7B%22flows%22%3A%5B1%2C2%5D%7D'>data</a>"
          "<a id='blob' download='notes.txt'>blob</a>"
          "<script>document.getElementById('blob').href = "
          "URL.createObjectURL(new Blob(['made by the page\\n'], {type: 'text/plain'}));</script>"}},
    });
    ASSERT_TRUE(open_home(server.origin() + "/export"));
    DownloadWatch watch;
    activate("data");
    ASSERT_TRUE(watch.wait_for_saved(1));
    activate("blob");
    ASSERT_TRUE(watch.wait_for_saved(2));
    EXPECT_EQ(watch.failed(), 0);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"flows.json", "notes.txt"}));
    EXPECT_EQ(read_file(folder / "flows.json"), "{\"flows\":[1,2]}");
    EXPECT_EQ(read_file(folder / "notes.txt"), "made by the page\n");
    // Neither became the window's page.
    EXPECT_EQ(evaluate(view(), "return location.href;"), server.origin() + "/export");
}

// Frames that each start a download, with no gesture: the page's load
// starts one, the rest are refused; what the user asks for next still is
// saved.
TEST_F(Downloads, APageStartsOneDownloadByItselfPerLoad) {
    const fs::path folder = scratch_ / "Downloads";
    use_downloads_folder(folder);
    std::map<std::string, LoopbackServer::Resource> resources;
    std::string frames = "<a id='mine' href='/mine' download>mine</a>";
    for (int i = 0; i < 20; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        resources["/" + name] = {"text/plain", name, "Content-Disposition: attachment; filename=\"" + name + "\"\r\n"};
        frames += "<iframe src='/" + name + "'></iframe>";
    }
    resources["/mine"] = {"text/plain", "mine", "Content-Disposition: attachment; filename=\"mine.txt\"\r\n"};
    resources["/frames"] = {"text/html", frames};
    LoopbackServer server(resources);
    DownloadWatch watch;
    ASSERT_TRUE(open_home(server.origin() + "/frames"));
    ASSERT_TRUE(spin_until([&] { return watch.started() >= 20; }));
    ASSERT_TRUE(watch.wait_for(20));
    EXPECT_EQ(watch.failed(), 19);
    EXPECT_EQ(names_in(folder).size(), 1U);
    activate("mine");
    ASSERT_TRUE(watch.wait_for_saved(2));
    const std::set<std::string> names = names_in(folder);
    EXPECT_EQ(names.size(), 2U) << testing::PrintToString(names);
    EXPECT_TRUE(names.contains("mine.txt"));
    EXPECT_TRUE(message_dialogs().empty());
}

// GLib keeps a Downloads folder it has read once, even when the setting is
// gone, so this runs in a child process whose home has never had one.
class DownloadsChild : public Downloads {};

TEST_F(DownloadsChild, UnconfiguredFolder) {
    if (getenv("ORVANE_DOWNLOADS_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of a Downloads test";
    const fs::path folder = home() / "Downloads";
    ASSERT_FALSE(fs::exists(folder));
    LoopbackServer server({{"/report", {"text/plain", REPORT, "Content-Disposition: " + ATTACHMENT + "\r\n"}}});
    DownloadWatch watch;
    ASSERT_TRUE(navigate_and_wait(watch, server.origin() + "/report", 1));
    EXPECT_EQ(watch.failed(), 0);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"report.txt"}));
    EXPECT_EQ(read_file(folder / "report.txt"), REPORT);
}

TEST_F(Downloads, WithoutAConfiguredFolderTheyGoToDownloadsInTheHomeFolder) {
    const ChildRun child = run_in_child("DownloadsChild.UnconfiguredFolder", "ORVANE_DOWNLOADS_CHILD");
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

TEST_F(Downloads, AFailedDownloadIsToldInADialogOnItsWindow) {
    // A Downloads folder that cannot be made: a file holds its name.
    write_file(scratch_ / "not a folder", "");
    LoopbackServer whole({{"/report", {"text/plain", REPORT, "Content-Disposition: " + ATTACHMENT + "\r\n"}}});
    struct Case {
        const char* name;
        fs::path folder;
        std::string url;
        std::string text_start;
    };
    // Started as a page's download link would, whether or not anything answers.
    const Case cases[] = {
        {"no folder", scratch_ / "not a folder" / "Downloads", whole.origin() + "/report",
         "Could not download \"report.txt\": cannot make the folder " + (scratch_ / "not a folder/Downloads").string() +
             ": "},
        // Nothing answers: WebKit's own failure.
        {"no answer", scratch_ / "lost", "http://127.0.0.1:" + std::to_string(unused_port()) + "/lost.bin",
         "Could not download \"lost.bin\": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_downloads_folder(c.folder);
        // Each from a page load of its own: a page may start one download
        // by itself per load.
        ASSERT_TRUE(load(view(), "about:blank"));
        DownloadWatch watch;
        const gtk::ObjectPtr<WebKitDownload> download(webkit_web_view_download_uri(view(), c.url.c_str()));
        ASSERT_TRUE(watch.wait_for(1));
        EXPECT_EQ(watch.failed(), 1);
        ASSERT_TRUE(spin_until([] { return !message_dialogs().empty(); }));
        const std::vector<Message> shown = message_dialogs();
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown[0].text.substr(0, c.text_start.size()), c.text_start) << shown[0].text;
        EXPECT_GT(shown[0].text.size(), c.text_start.size()) << "no reason given";
        EXPECT_EQ(shown[0].parent, window());
        // Nothing half-written is left behind.
        EXPECT_EQ(names_in(c.folder), std::set<std::string>{});
        close_message_dialogs();
        ASSERT_TRUE(spin_until([] { return message_dialogs().empty(); }));
    }
}

// Starts a download of "big.bin" that never finishes: a part of its bytes,
// then nothing more until the app lets go of the connection (a minute at
// most).
void send_part_and_hold(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=\"big.bin\"\r\nContent-Length: 100000000\r\n\r\n" +
        std::string(256 * 1024, 'x');
    (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    for (int waited = 0; waited < 600; ++waited) {
        pollfd watched{connection, POLLIN, 0};
        if (::poll(&watched, 1, 100) > 0 && ::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
    }
}

std::string download_question() {
    std::string text;
    for (const Message& message : message_dialogs()) text = message.text;
    return text;
}

// Answers the message dialog on screen with `response`.
void answer_dialog(gint response) {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            gtk_dialog_response(GTK_DIALOG(item->data), response);
        }
    }
    g_list_free(toplevels);
}

TEST(RunningDownloads, QuittingOrClosingTheLastWindowAsksAndRemovesWhatDidNotFinish) {
    const ScratchDir scratch;
    const fs::path folder = scratch / "Downloads";
    use_downloads_folder(folder);
    LoopbackServer site({{"/", {"text/html", "<p>a page</p>"}}});
    struct Case {
        const char* name;
        guint key;
        Log expected;
    };
    const Case cases[] = {
        {"quit key", GDK_KEY_q, {"setup", "ready", "asked", "waited", "asked", "exit"}},
        {"close key", GDK_KEY_w, {"setup", "ready", "asked", "waited", "asked", "exit requested", "exit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer slow(&send_part_and_hold);
        Log log;
        run_app(log, {window_options("page", ExternalUrl{site.origin() + "/"})}, [&](App&, Log& steps) {
            WebKitWebView* view = find_web_view(find_window("page"));
            if (view == nullptr || !LoadWatch(view).wait_for(1)) return fail_step(steps, "no page");
            const std::string url = "http://127.0.0.1:" + std::to_string(slow.port()) + "/big";
            const gtk::ObjectPtr<WebKitDownload> download(webkit_web_view_download_uri(view, url.c_str()));
            // Under way, with some of its bytes received.
            if (!spin_until([&] { return webkit_download_get_received_data_length(download.get()) > 0; })) {
                return fail_step(steps, "the download never started");
            }
            for (const gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
                send_key(find_window("page"), c.key, GDK_CONTROL_MASK);
                if (!spin_until([] { return !download_question().empty(); }, 15)) {
                    return fail_step(steps, "no question");
                }
                EXPECT_EQ(download_question(), "\u201cbig.bin\u201d is still downloading.");
                steps.push_back("asked");
                answer_dialog(response);
                if (response == GTK_RESPONSE_CANCEL) {
                    // Waiting, the app and the download go on.
                    spin_until([] { return false; }, 0.5);
                    steps.push_back(find_window("page") != nullptr ? "waited" : "gone");
                    EXPECT_TRUE(names_in(folder).contains("big.bin"));
                }
            }
        });
        EXPECT_EQ(log, c.expected);
        // Nothing of the download is left, under its name or any other.
        EXPECT_EQ(names_in(folder), std::set<std::string>{});
    }
}

// Forty downloads that fail one after another: one message over the window
// tells of them all, and it holds nothing up: Quit, or closing the window,
// ends the app at once.
class DownloadFailures : public testing::TestWithParam<guint> {};

TEST_P(DownloadFailures, AreToldInOneMessageThatNeverHoldsUpTheEnd) {
    const ScratchDir scratch;
    use_downloads_folder(scratch.path() / "Downloads");
    // Starts an attachment and drops the connection.
    LoopbackServer failing(
        answer_with("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    "Content-Disposition: attachment; filename=\"lost.bin\"\r\n"
                    "Content-Length: 100000\r\n\r\nonly the start"));
    auto built = Builder().build(fixture_config());
    ASSERT_TRUE(built.has_value()) << built.error();
    App app = std::move(*built);
    ASSERT_TRUE(app.create_window(window_options("failures")));

    struct Driver {
        LoopbackServer* server = nullptr;
        DownloadWatch watch{};
        int asked = 0;
        int ticks = 0;
        std::vector<std::string> texts{};  // the messages shown when all had failed
        guint key = 0;
        bool quit = false;
        guint source = 0;
    } driver{.server = &failing, .key = GetParam()};
    driver.source = g_timeout_add(
        20,
        [](gpointer data) {
            auto& d = *static_cast<Driver*>(data);
            if (++d.ticks > 60 * 50) {  // a minute: give up visibly
                destroy_all_windows();
                d.source = 0;
                return gboolean{G_SOURCE_REMOVE};
            }
            GtkWindow* window = find_window("failures");
            if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return gboolean{G_SOURCE_CONTINUE};
            // One at a time, each as soon as the last has become a download.
            if (d.asked < 40 && d.watch.started() == d.asked) {
                gtk::load_own(find_web_view(window), d.server->origin() + "/lost" + std::to_string(d.asked));
                ++d.asked;
                return gboolean{G_SOURCE_CONTINUE};
            }
            if (d.watch.failed() < 40) return gboolean{G_SOURCE_CONTINUE};
            for (const Message& message : message_dialogs()) d.texts.push_back(message.text);
            d.quit = true;
            send_key(window, d.key, GDK_CONTROL_MASK);
            d.source = 0;
            return gboolean{G_SOURCE_REMOVE};
        },
        &driver);
    const auto started = std::chrono::steady_clock::now();
    app.run([](App&, RunEvent) {});
    if (driver.source != 0) g_source_remove(driver.source);
    EXPECT_TRUE(driver.quit) << "the downloads did not all fail: asked " << driver.asked << ", started "
                             << driver.watch.started() << ", failed " << driver.watch.failed();
    EXPECT_EQ(driver.texts, std::vector<std::string>{"40 downloads failed"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
    destroy_all_windows();
}

INSTANTIATE_TEST_SUITE_P(QuitAndClose, DownloadFailures, testing::Values(GDK_KEY_q, GDK_KEY_w));

}  // namespace
}  // namespace orvane::shell

int main(int argc, char** argv) {
    // Before GLib reads anything: a home of the test's own, so that neither
    // the Downloads folder nor WebKit's caches are the user's.
    const orvane::test_support::ScratchDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / ".local/share").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
