#include "fixture.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>
#include <string_view>
#include <utility>

extern char** environ;

namespace orvane::test_support {

using namespace shell;
namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::string_view INDEX_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>index fixture</title>
<style nonce="__ORVANE_STYLE_NONCE__">p { color: red; }</style>
<style nonce="__ORVANE_STYLE_NONCE__">b { color: blue; }</style></head><body><p>index</p></body></html>
)html";

constexpr std::string_view PLAIN_HTML = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>plain fixture</title></head><body>plain</body></html>
)html";

constexpr std::string_view ICON_PNG = "\x89PNG\r\n\x1a\n fixture bytes";

const std::vector<std::uint8_t>& icon_pixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> made;
        for (int y = 0; y < ICON_SIZE; ++y) {
            for (int x = 0; x < ICON_SIZE; ++x) {
                for (int value : {x * 60, y * 60, 200, 255 - x - y}) made.push_back(static_cast<std::uint8_t>(value));
            }
        }
        return made;
    }();
    return pixels;
}

}  // namespace

Config fixture_config() {
    static const EmbeddedFile pages[] = {
        {"/index.html", "text/html", bytes_of(INDEX_HTML)},
        {"/plain.html", "text/html", bytes_of(PLAIN_HTML)},
        {"/icon.png", "image/png", bytes_of(ICON_PNG)},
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

NSWindow* find_window(const char* title) {
    for (NSWindow* window in [NSApp windows]) {
        if ([window isVisible] && [[window title] isEqualToString:[NSString stringWithUTF8String:title]]) {
            return window;
        }
    }
    return nil;
}

bool make_key(NSWindow* window) {
    [window makeKeyAndOrderFront:nil];
    return spin_until([&] { return [NSApp keyWindow] == window; });
}

WKWebView* web_view_of(NSWindow* window) {
    for (NSView* view in [[window contentView] subviews]) {
        if ([view isKindOfClass:[WKWebView class]]) return static_cast<WKWebView*>(view);
    }
    return nil;
}

std::vector<std::string> strings(NSArray* array) {
    std::vector<std::string> made;
    for (NSString* string in array) made.emplace_back([string UTF8String]);
    return made;
}

NSEvent* key_event(NSString* key, NSEventModifierFlags modifiers, NSWindow* window) {
    return [NSEvent keyEventWithType:NSEventTypeKeyDown
                            location:NSZeroPoint
                       modifierFlags:modifiers
                           timestamp:0
                        windowNumber:window != nil ? [window windowNumber] : 0
                             context:nil
                          characters:key
         charactersIgnoringModifiers:key
                           isARepeat:NO
                             keyCode:0];
}

bool spin_until(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        @autoreleasepool {
            [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode
                                     beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.02]];
        }
    }
    return true;
}

std::string event_name(RunEvent event) {
    switch (event) {
        case RunEvent::Ready: return "ready";
        case RunEvent::ExitRequested: return "exit requested";
        case RunEvent::Exit: return "exit";
    }
    return "unknown";
}

int run_app(Log& log, const std::vector<WindowOptions>& windows, const std::function<void(App&, Log&)>& drive,
            const std::function<void(Log&)>& at_exit) {
    Builder builder;
    builder.setup([&](App& built) {
        log.push_back("setup");
        for (const WindowOptions& options : windows) {
            if (auto created = built.create_window(options); !created) log.push_back(created.error());
        }
    });
    auto app = std::move(builder).build(fixture_config());
    if (!app) {
        log.push_back(app.error());
        return -1;
    }
    // Aborts the process should the run outlast two minutes; told to stop
    // and joined when the run has returned (or the scope is left otherwise).
    struct Watchdog {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread thread;
        Watchdog()
            : thread([this] {
                  std::unique_lock lock(mutex);
                  if (!ended.wait_for(lock, std::chrono::minutes(2), [this] { return done; })) {
                      std::fputs("the run did not end within two minutes\n", stderr);
                      std::abort();
                  }
              }) {}
        Watchdog(const Watchdog&) = delete;
        Watchdog& operator=(const Watchdog&) = delete;
        ~Watchdog() {
            {
                const std::lock_guard lock(mutex);
                done = true;
            }
            ended.notify_one();
            thread.join();
        }
    } watchdog;
    const int status = app->run([&](App& running, RunEvent event) {
        log.push_back(event_name(event));
        if (event == RunEvent::Ready) drive(running, log);
        if (event == RunEvent::Exit && at_exit) at_exit(log);
    });
    return status;
}

ChildRun run_in_child(const char* filter, const char* marker, const char* value) {
    char out_path[] = "/tmp/orvane-child-out-XXXXXX";
    char err_path[] = "/tmp/orvane-child-err-XXXXXX";
    const int out = mkstemp(out_path);
    const int err = mkstemp(err_path);
    ChildRun run;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, err, STDERR_FILENO);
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
        while (waitpid(child, &run.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &run.status, 0);
                ADD_FAILURE() << "the child did not end within 60 s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    run.out = read_whole(out_path);
    run.err = read_whole(err_path);
    unlink(out_path);
    unlink(err_path);
    return run;
}

}  // namespace orvane::test_support
