/*
 * Runs a real app over a small in-memory page set and turns what happens into strings in a Log,
 * which tests then compare whole. Control goes from run_app through the setup hook, which opens
 * the windows, to the Ready event, which hands the running app to the test's own drive function. A
 * watchdog thread bounds each such run, and fail_step lets a test give up while its run still ends
 * in order. run_in_child instead starts the same binary again, so that one test gets process-wide
 * state of its own.
 */
#include "fixture.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>

#include "driver.hpp"
#include "scratch_dir.hpp"

extern char** environ;

namespace orvane::test_support {

using namespace shell;
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    // A view, not a copy: the text must outlive the span. The page constants passed here are
    // string literals, which last as long as the process.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A 3 x 2 PNG of opaque pixels {10, 29, 8}.
constexpr std::uint8_t ICON_PNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9d, 0x74, 0x66, 0x1a, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xe0, 0x92, 0xe5, 0xf8, 0x0f, 0xc3, 0x0c, 0xc8, 0x1c, 0x00, 0x53, 0xc0, 0x07,
    0x15, 0x9e, 0x6e, 0x6d, 0xe7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

constexpr std::string_view INDEX_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>index fixture</title>
<style nonce="__ORVANE_STYLE_NONCE__">p { color: rgb(1, 2, 3); }</style>
<style nonce="__ORVANE_STYLE_NONCE__">b { color: rgb(0, 0, 255); }</style></head>
<body><img id="mark" src="icon.png" alt=""><p>index</p></body></html>
)html";

// The html delimiter is needed: the style attribute contains )" and would end a plain raw string
// there. Each styled element has a colour of its own, so a computed colour tells which rule took
// effect; #reference has none and shows the default.
constexpr std::string_view STYLED_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>styled fixture</title>
<style nonce="__ORVANE_STYLE_NONCE__">#nonced { color: rgb(1, 2, 3); }</style>
<style>#unnonced { color: rgb(4, 5, 6); }</style>
<style nonce="__ORVANE_STYLE_NONCE__">#second { color: rgb(10, 11, 12); }</style></head>
<body><p id="reference">reference</p><p id="nonced">nonced</p><p id="unnonced">unnonced</p>
<p id="attribute" style="color: rgb(7, 8, 9)">attribute</p><p id="second">second</p>
<input id="field"></body></html>
)html";

// The ids and colours match those in STYLED_HTML, so the same expected values fit both pages.
constexpr std::string_view PLAIN_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>plain fixture</title>
<style>#unnonced { color: rgb(4, 5, 6); }</style></head>
<body><p id="reference">reference</p><p id="unnonced">unnonced</p>
<p id="attribute" style="color: rgb(7, 8, 9)">attribute</p></body></html>
)html";

// The page the backends show when a page's web process ends again within
// the settle time: its reload button, and the key's name filled in.
constexpr std::string_view PAGE_STOPPED_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>page stopped fixture</title></head>
<body><p>stopped</p><kbd>__ORVANE_RELOAD_KEY__</kbd><a id="reload" href="reload">Reload</a></body></html>
)html";

// Rows run from the top, four bytes to a pixel, 64 bytes in all. Pixel (2, 1) starts at byte (1 *
// 4 + 2) * 4 = 24 and is {120, 60, 200, 252}. The vector is built on the first call and then kept,
// so the reference stays valid.
const std::vector<std::uint8_t>& icon_pixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> made;
        for (int y = 0; y < ICON_SIZE; ++y) {
            for (int x = 0; x < ICON_SIZE; ++x) {
                // The largest products are 3 * 60 = 180 and the last value lies between 249 and
                // 255, so the cast to a byte loses nothing. No two pixels are equal.
                for (int value : {x * 60, y * 60, 200, 255 - x - y}) made.push_back(static_cast<std::uint8_t>(value));
            }
        }
        return made;
    }();
    return pixels;
}

}  // namespace

std::span<const std::uint8_t> icon_png() { return ICON_PNG; }

// The thread starts in the initializer and uses the other members at once. That works because
// thread_ is declared last in the class, after the mutex, the condition and the flag.
Watchdog::Watchdog()
    : thread_([this] {
          std::unique_lock lock(mutex_);
          // The predicate is checked before the first wait, so an end signalled early is not
          // missed, and a spurious wake-up does not count as one. The result is false only when
          // the time is up and done_ is still unset.
          if (!ended_.wait_for(lock, std::chrono::minutes(2), [this] { return done_; })) {
              std::fputs("the run did not end within two minutes\n", stderr);
              std::abort();
          }
      }) {}

Watchdog::~Watchdog() {
    {
        // The flag changes under the lock, so the change cannot fall between the thread's check
        // and its wait, where the notification would be lost.
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    // A std::thread destroyed while still joinable terminates the process, and the thread must be
    // done with the mutex before that goes.
    thread_.join();
}

Config fixture_config() {
    // Static, so that the table is still there after the return, when the Config is in use.
    static const EmbeddedFile pages[] = {
        {"/index.html", "text/html", bytes_of(INDEX_HTML)},
        {"/styled.html", "text/html", bytes_of(STYLED_HTML)},
        {"/plain.html", "text/html", bytes_of(PLAIN_HTML)},
        {"/icon.png", "image/png", icon_png()},
        {"/page-stopped.html", "text/html", bytes_of(PAGE_STOPPED_HTML)},
    };
    Config config;
    config.product_name = "OrvaneShellTest";
    config.version = "0.0.0";
    config.pages = pages;
    config.content_security_policy = POLICY;
    config.default_window_icon = RgbaImage{ICON_SIZE, ICON_SIZE, icon_pixels()};
    return config;
}

std::string page_text(const char* path) {
    // The loop's range is a member of the temporary Config, which keeps that Config alive until
    // the loop ends. Paths must match whole, with the leading slash; an unknown one gives an empty
    // string. Nonce placeholders come back unfilled.
    for (const EmbeddedFile& file : fixture_config().pages) {
        if (file.path == path) return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
    }
    return {};
}

WindowOptions window_options(const char* label, WindowUrl url) {
    WindowOptions options;
    options.label = label;
    options.url = std::move(url);
    options.title = label;
    return options;
}

// Tests compare these words literally in their expected logs, so a change here must be made there
// too.
std::string event_name(RunEvent event) {
    switch (event) {
        case RunEvent::Ready:
            return "ready";
        case RunEvent::ExitRequested:
            return "exit requested";
        case RunEvent::Exit:
            return "exit";
    }
    return "unknown";
}

int run_app(Log& log, const std::vector<WindowOptions>& windows, const std::function<void(App&, Log&)>& drive,
            const std::function<void(RunEvent, Log&)>& after_event) {
    // Taken before the app is built, as the thread that the setup hook is expected to run on.
    const auto main_thread = std::this_thread::get_id();
    Builder builder;
    builder.setup([&](App& built) {
        log.push_back(std::this_thread::get_id() == main_thread ? "setup" : "setup off main");
        for (const WindowOptions& options : windows) {
            // A refused window does not stop the run; its error becomes a log entry, which an
            // exact comparison of the log then shows.
            if (auto created = built.create_window(options); !created) log.push_back(created.error());
        }
    });
    auto app = std::move(builder).build(fixture_config());
    if (!app) {
        log.push_back(app.error());
        return -1;
    }
    // Made only after the build, so the two minutes cover the run alone. Its destructor stops the
    // thread once run has returned.
    const Watchdog watchdog;
    return app->run([&](App& running, RunEvent event) {
        // Logged before drive is called, so whatever drive adds comes after "ready".
        log.push_back(event_name(event));
        if (event == RunEvent::Ready) drive(running, log);
        if (after_event) after_event(event, log);
    });
}

void fail_step(Log& log, const std::string& why) {
    log.push_back("failed: " + why);
    close_all_windows();
}

ChildRun run_in_child(const char* filter, const char* marker, const char* value) {
    char out_path[] = "/tmp/orvane-child-out-XXXXXX";
    char err_path[] = "/tmp/orvane-child-err-XXXXXX";
    // mkostemp writes the chosen name into the array, which is how the file is found again below.
    // The close-on-exec flag keeps this descriptor out of the child, while the copies made by dup2
    // as its stdout and stderr stay open.
    const int out = mkostemp(out_path, O_CLOEXEC);
    const int err = mkostemp(err_path, O_CLOEXEC);
    ChildRun run;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, err, STDERR_FILENO);
    // The child inherits environ, so the marker is set here just for the spawn and removed right
    // after, before tests in this process could see it.
    setenv(marker, value, 1);
    const std::string filter_option = std::string("--gtest_filter=") + filter;
    char program[] = "/proc/self/exe";
    char* argv[] = {program, const_cast<char*>(filter_option.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = (out < 0 || err < 0) ? EIO : posix_spawn(&child, program, &files, nullptr, argv, environ);
    unsetenv(marker);
    posix_spawn_file_actions_destroy(&files);
    close(out);
    close(err);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start the child test: error " << spawned;
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // With WNOHANG, waitpid returns 0 while the child still runs; its pid or an error ends the
        // loop.
        while (waitpid(child, &run.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                // Waits for the killed child to be reaped, so that no zombie stays and the status
                // shows the signal.
                waitpid(child, &run.status, 0);
                ADD_FAILURE() << "the child did not end within 60 s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Read only after the child has ended, so the output is complete. Files, unlike pipes, cannot
    // fill up and block the child while nobody reads.
    run.out = read_file(out_path).value_or("");
    run.err = read_file(err_path).value_or("");
    unlink(out_path);
    unlink(err_path);
    return run;
}

}  // namespace orvane::test_support
