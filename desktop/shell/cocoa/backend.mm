// The Cocoa + WKWebView backend: the toolkit glue around the shell's shared
// task queue and window list (application start-up, windows, the event loop
// and its run events). Everything here runs on the main thread but post(),
// which any thread may call.
//
// How run() ends, on Apple and on GNUstep alike:
// - The last window closes: the app hides, ExitRequested is delivered, the
//   loop is stopped ([NSApp stop:] and an event to wake it), Exit is
//   delivered after the loop has returned, and run() returns 0.
// - The app is asked to quit (Quit in the menu, Cmd+Q, the Dock, logout):
//   AppKit's terminate: asks the delegate, which never vetoes, then sends
//   applicationWillTerminate:, where Exit is delivered, and then ends the
//   process itself (exit(0)) without returning to run(). Everything the app
//   must do at its end therefore happens in its Exit handler.
// - SIGTERM, SIGINT or SIGHUP: the same terminate:, from the run loop; after
//   Exit the process ends by that signal, so its parent sees what ended it.
// Exit is delivered exactly once either way.
//
// Every entry into Objective-C from outside the event loop (make_backend,
// create_window, warm_up, post, run, the destructor, parse_url) has its own
// autorelease pool; inside the loop AppKit drains one per event.
#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <Block.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/backend.hpp"
#include "shell/close_questions.hpp"
#include "shell/cocoa/appkit_14.hpp"
#include "shell/cocoa/ending_signals.hpp"
#include "shell/cocoa/icon.hpp"
#include "shell/cocoa/menu.hpp"
#include "shell/cocoa/origin.hpp"
#include "shell/cocoa/page_delegate.hpp"
#include "shell/cocoa/utf8.hpp"
#include "shell/cocoa/window.hpp"
#include "shell/task_queue.hpp"
#include "shell/window_list.hpp"
#include "sys/signal_exit.hpp"

namespace orvane::shell::cocoa {
class CocoaBackend;
}

// The application's and the windows' delegate, and the target of the
// backend's queued work on the main thread.
@interface OrvaneShellDelegate : NSObject <NSApplicationDelegate, NSWindowDelegate> {
    orvane::shell::cocoa::CocoaBackend* backend_;
}
- (instancetype)initWithBackend:(orvane::shell::cocoa::CocoaBackend*)backend;
- (void)detach;
- (void)endingSignal:(NSNumber*)signal;
@end

namespace orvane::shell {
namespace cocoa {
namespace {

std::expected<void, std::string> start_application(const std::string& product_name) {
    // The shared application connects to the window server; GNUstep raises
    // when it cannot (no X display).
    @try {
        [NSApplication sharedApplication];
    } @catch (NSException* exception) {
        return std::unexpected("cannot open display: " + utf8([exception reason]));
    }
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
    // The app's windows are never tabs: with automatic tabbing AppKit would
    // add its tab items to the View and Window menus as it fills them.
    [NSWindow setAllowsAutomaticWindowTabbing:NO];
    install_main_menu(product_name);
    return {};
}

// Brings the app to the front. Started from a terminal rather than from the
// Finder or the Dock, it would otherwise stay behind the terminal, its
// window unfocused and its menu bar not shown. From macOS 14 an activation
// is a request the system may decline; before, it is forced.
void activate_application() {
    if (@available(macOS 14, *)) {
        if (use_macos_14_interfaces) {
            [NSApp activate];
            return;
        }
    }
    [NSApp activateIgnoringOtherApps:YES];
}

NSString* ns_text(std::string_view text) {
    return [[[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding] autorelease];
}

// Asks, in a sheet on `window`, whether to quit while the downloads `names`
// run: Wait (the default) or Quit anyway; `answer` gets true for the second.
void ask_quit_with_downloads(NSWindow* window, NSArray* names, void (^answer)(bool quit)) {
    std::vector<std::string> listed;
    for (NSString* name in names) listed.emplace_back([name UTF8String]);
    NSAlert* alert = [[[NSAlert alloc] init] autorelease];
    [alert setMessageText:ns_text(downloads_running_question(listed))];
    [alert setInformativeText:ns_text(DOWNLOADS_RUNNING_DETAIL)];
    [alert addButtonWithTitle:ns_text(WAIT_ANSWER)];
    [alert addButtonWithTitle:ns_text(QUIT_ANYWAY_ANSWER)];
    // Kept until the sheet ends, which it always does (a window that closes
    // aborts its sheets).
    void (^kept)(bool) = Block_copy(answer);
    [alert beginSheetModalForWindow:window
                  completionHandler:^(NSModalResponse response) {
                    kept(response == NSAlertSecondButtonReturn);
                    Block_release(kept);
                  }];
}

void wake_event_loop() {
    NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                       location:NSZeroPoint
                                  modifierFlags:0
                                      timestamp:0
                                   windowNumber:0
                                        context:nil
                                        subtype:0
                                          data1:0
                                          data2:0];
    [NSApp postEvent:wake atStart:NO];
}

}  // namespace

class CocoaBackend final : public Backend, private PageHost, private PageDetails {
public:
    explicit CocoaBackend(const Config& config)
        : origin_([[OrvaneOrigin alloc] initWithConfig:config]),
          page_([[OrvanePageDelegate alloc] init]),
          delegate_([[OrvaneShellDelegate alloc] initWithBackend:this]),
          tasks_([this] {
              [delegate_ performSelectorOnMainThread:@selector(runPostedTasks) withObject:nil waitUntilDone:NO];
          }) {
        [page_ setHost:this];
        [origin_ setDetails:this];
        // Made before anything starts, so that an ending signal always finds
        // the run loop's handling in place.
        (void)watch_ending_signals(delegate_, @selector(endingSignal:));
    }

    ~CocoaBackend() override {
        @autoreleasepool {
            tasks_.close();
            windows_.loop_ended();
            // Windows still open close while their delegate is attached, so
            // each leaves the list, its delegate unset, as a window the user
            // closed does; then all are released.
            for (void* window : windows_.windows()) [static_cast<NSWindow*>(window) close];
            unwatch_ending_signals();
            [delegate_ detach];
            if ([NSApp delegate] == delegate_) [NSApp setDelegate:nil];
            for (NSWindow* window : closed_windows_) [window release];
            [static_cast<WKWebView*>(windows_.take_spare()) release];
            [NSObject cancelPreviousPerformRequestsWithTarget:page_];
            [page_ setHost:nullptr];
            [page_ release];
            [origin_ setDetails:nullptr];
            [origin_ release];
            [delegate_ release];
        }
    }

    std::expected<void, std::string> create_window(const WindowOptions& options) override {
        @autoreleasepool {
            if (auto free = windows_.check_label(options.label); !free) return free;
            // A warmed-up view is taken over by the first window.
            void* spare = windows_.take_spare();
            WKWebView* view = spare != nullptr ? static_cast<WKWebView*>(spare) : new_web_view(origin_, page_);
            NSWindow* window = new_window(options, view, delegate_);
            windows_.add(options.label, window);
            const std::string address = window_address(options.url);
            windows_.set_home(window, address);
            windows_.set_page_detail(window, page_detail(options.url));
            [page_ load:address_url(address) into:view];
            [view release];
            return {};
        }
    }

    std::expected<void, std::string> load_window(std::string_view label, const WindowUrl& url) override {
        @autoreleasepool {
            void* window = windows_.find(label);
            WKWebView* view = window != nullptr ? web_view_in(static_cast<NSWindow*>(window)) : nil;
            if (view == nil) return std::unexpected("no window has the label \"" + std::string(label) + "\"");
            const std::string address = window_address(url);
            if (std::holds_alternative<ExternalUrl>(url)) windows_.set_home(window, address);
            windows_.set_page_detail(window, page_detail(url));
            [page_ load:address_url(address) into:view];
            return {};
        }
    }

    std::expected<void, std::string> reload_window(std::string_view label) override {
        @autoreleasepool {
            void* window = windows_.find(label);
            WKWebView* view = window != nullptr ? web_view_in(static_cast<NSWindow*>(window)) : nil;
            if (view == nil) return std::unexpected("no window has the label \"" + std::string(label) + "\"");
            [page_ reload:view];
            return {};
        }
    }

    void post(std::function<void()> task) override {
        @autoreleasepool {
            // Each task in a pool of its own, as AppKit gives each event.
            tasks_.post([task = std::move(task)] {
                @autoreleasepool {
                    task();
                }
            });
        }
    }

    void warm_up() override {
        @autoreleasepool {
            if (windows_.spare() != nullptr) return;
            // The first load makes WebKit start its web content process,
            // which then initialises while this thread goes on.
            WKWebView* view = new_web_view(origin_, page_);
            windows_.keep_spare(view);
            [page_ load:[NSURL URLWithString:@"about:blank"] into:view];
        }
    }

    int run(const std::function<void()>& on_ready, const std::function<void(RunEvent)>& on_event) override {
        @autoreleasepool {
            on_ready_ = &on_ready;
            on_event_ = &on_event;
            windows_.loop_started();
            exit_delivered_ = false;
            [NSApp setDelegate:delegate_];
            [delegate_ performSelector:@selector(loopReady) withObject:nil afterDelay:0];
            // A signal that came before the loop ran ends it as it starts.
            if (ending_signal_ != 0) [NSApp performSelector:@selector(terminate:) withObject:nil afterDelay:0];
            [NSApp run];
            [NSObject cancelPreviousPerformRequestsWithTarget:delegate_];
        }
        tasks_.close();
        @autoreleasepool {
            [page_ abandonDownloads];
        }
        deliver_exit();
        on_ready_ = nullptr;
        on_event_ = nullptr;
        // A signal that came while the exit events stopped the viewer (after
        // the last window closed), which the loop no longer saw.
        if (const int signal = first_signal(); signal != 0) sys::exit_by_signal(signal);
        return 0;
    }

    // From the delegate, on the main thread.

    void loop_ready() {
        if (on_ready_ == nullptr) return;
        const std::function<void()>& on_ready = *std::exchange(on_ready_, nullptr);
        on_ready();
        // The setup hook closed the last window: the exit request follows
        // Ready, from the loop, as any other close's does.
        if (windows_.ready_delivered()) {
            [delegate_ performSelector:@selector(lastWindowClosed) withObject:nil afterDelay:0];
        }
    }

    void window_will_close(NSWindow* window) {
        if (!windows_.contains(window)) return;
        [window setDelegate:nil];
        release_web_view(window);
        // Kept until the backend goes: GNUstep still refers to a closed
        // window from the events that follow its close.
        closed_windows_.push_back(window);
        // The window leaves the screen when the close returns; the exit
        // request comes after it, from the loop.
        if (windows_.remove(window)) {
            [delegate_ performSelector:@selector(lastWindowClosed) withObject:nil afterDelay:0];
        }
    }

    // The web view leaves its closing window, which held the last reference
    // to it, so it goes now and its page stops running, rather than when
    // the window is released. First the sheets still on the window (a
    // page's dialog or file chooser, a download's failure) end, aborted, so
    // that none stays and each one's handler lets go of what it holds; then
    // what the page still waits for is answered with no answer.
    void release_web_view(NSWindow* window) {
        for (NSWindow* sheet in [window sheets]) [window endSheet:sheet returnCode:NSModalResponseAbort];
        WKWebView* view = web_view_in(window);
        if (view == nil) return;
        [page_ viewWillGo:view];
        [view setUIDelegate:nil];
        [view setNavigationDelegate:nil];
        [view stopLoading];
        if ([window firstResponder] == view) [window makeFirstResponder:nil];
        [view removeFromSuperview];
    }

    // A click on the Dock icon while no window is on screen: the window the
    // user minimised comes back.
    void reopen() {
        for (void* window : windows_.windows()) {
            NSWindow* shown = static_cast<NSWindow*>(window);
            if ([shown isMiniaturized]) {
                [shown deminiaturize:nil];
                return;
            }
        }
    }

    // Quit: the windows leave the screen and the app steps back from the
    // front at once, before the Exit handler stops the viewer (for up to
    // its grace period) on the main thread, which serves no event
    // meanwhile: a hidden app with no window shows no spinning cursor.
    void will_quit() {
        for (NSWindow* window in [NSApp windows]) [window orderOut:nil];
        [NSApp hide:nil];
    }

    // Quit, while downloads are under way, asks first on the first window:
    // true when it does, and the answer then goes to AppKit
    // (replyToApplicationShouldTerminate:). An ending signal never asks.
    bool ask_before_terminating() {
        if (ending_signal_ != 0 || !windows_.running()) return false;
        NSArray* names = [page_ runningDownloads];
        const std::vector<void*> windows = windows_.windows();
        if ([names count] == 0 || windows.empty()) return false;
        ask_quit_with_downloads(static_cast<NSWindow*>(windows.front()), names, ^(bool quit) {
          if (quit) {
              [page_ abandonDownloads];
              will_quit();
          }
          [NSApp replyToApplicationShouldTerminate:quit ? YES : NO];
        });
        return true;
    }

    // The user closes a window: the last one, while downloads are under
    // way, asks first, and closes only for Quit anyway.
    bool should_close(NSWindow* window) {
        if (!windows_.contains(window) || windows_.windows().size() != 1 || !windows_.running()) return true;
        NSArray* names = [page_ runningDownloads];
        if ([names count] == 0) return true;
        [window retain];
        ask_quit_with_downloads(window, names, ^(bool quit) {
          if (quit && windows_.contains(window)) {
              [page_ abandonDownloads];
              [window close];
          }
          [window release];
        });
        return false;
    }

    void last_window_closed() {
        if (!windows_.empty() || !windows_.running()) return;
        // As on Quit, the app steps back from the front before the exit
        // handlers stop the viewer on the main thread: no spinning cursor.
        [NSApp hide:nil];
        (*on_event_)(RunEvent::ExitRequested);
        // The exit is never vetoed.
        [NSApp stop:nil];
        wake_event_loop();
    }

    void deliver_exit() {
        if (exit_delivered_ || on_event_ == nullptr) return;
        exit_delivered_ = true;
        windows_.loop_ended();
        (*on_event_)(RunEvent::Exit);
    }

    // From terminate:, just before AppKit ends the process.
    void will_terminate() {
        // However the app ends: no download is left half-written.
        [page_ abandonDownloads];
        deliver_exit();
        if (const int signal = first_signal(); signal != 0) sys::exit_by_signal(signal);
    }

    // The first ending signal: one the loop saw, or one that came during the
    // exit events' stop of the viewer, which the loop will not see.
    int first_signal() const { return ending_signal_ != 0 ? ending_signal_ : first_ending_signal(); }

    // An ending signal, from the run loop: quits as Quit does.
    void ending_signal(int signal) {
        if (ending_signal_ == 0) ending_signal_ = signal;
        if (windows_.running()) [NSApp terminate:nil];
    }

    void run_posted_tasks() { tasks_.run(); }

    // View > Reload (Cmd+R): the reload of the app's main window, through
    // the App's reload hook.
    void reload_key() {
        NSWindow* window = [NSApp mainWindow] != nil ? [NSApp mainWindow] : [NSApp keyWindow];
        if (windows_.contains(window)) request_reload(windows_.label(window));
    }

private:
    // PageHost

    // The window of ours a view is in, or nil.
    NSWindow* window_of(WKWebView* view) const {
        NSWindow* window = [view window];
        return windows_.contains(window) ? window : nil;
    }

    std::string home_of(WKWebView* view) const override {
        NSWindow* window = window_of(view);
        return window != nil ? std::string(windows_.home(window)) : std::string();
    }

    // PageDetails

    std::string page_detail_of(WKWebView* view) const override {
        NSWindow* window = window_of(view);
        return window != nil ? std::string(windows_.page_detail(window)) : std::string();
    }

    static std::string page_detail(const WindowUrl& url) {
        const auto* path = std::get_if<AppPath>(&url);
        return path != nullptr ? path->detail : std::string();
    }

    void reload_asked(WKWebView* view) override {
        if (NSWindow* window = window_of(view)) request_reload(windows_.label(window));
    }

    void load_failed(WKWebView* view, const std::string& url) override {
        if (NSWindow* window = window_of(view)) report_load_failure(windows_.label(window), url);
    }

    void main_load(WKWebView* view, const std::string& url, LoadStage stage) override {
        if (NSWindow* window = window_of(view)) report_main_load(windows_.label(window), url, stage);
    }

    OrvaneOrigin* origin_;      // the scheme handler of every web view
    OrvanePageDelegate* page_;  // the UI and navigation delegate of every web view
    OrvaneShellDelegate* delegate_;
    WindowList windows_;                     // NSWindow* windows, retained; the spare WKWebView*, retained
    std::vector<NSWindow*> closed_windows_;  // retained, released with the backend
    const std::function<void()>* on_ready_ = nullptr;
    const std::function<void(RunEvent)>* on_event_ = nullptr;
    bool exit_delivered_ = false;
    int ending_signal_ = 0;  // the first ending signal that came
    TaskQueue tasks_;        // drained by the delegate's runPostedTasks
};

}  // namespace cocoa

std::expected<std::unique_ptr<Backend>, std::string> make_backend(const Config& config,
                                                                  const std::function<void()>& connected) {
    @autoreleasepool {
        if (auto started = cocoa::start_application(config.product_name); !started) {
            return std::unexpected(started.error());
        }
        auto backend = std::make_unique<cocoa::CocoaBackend>(config);
        connected();
        if (config.default_window_icon) {
            if (auto icon = cocoa::set_application_icon(*config.default_window_icon, [NSBundle mainBundle]); !icon) {
                return std::unexpected(icon.error());
            }
        }
        return backend;
    }
}

}  // namespace orvane::shell

@implementation OrvaneShellDelegate

- (instancetype)initWithBackend:(orvane::shell::cocoa::CocoaBackend*)backend {
    if ((self = [super init]) != nil) backend_ = backend;
    return self;
}

- (void)detach {
    backend_ = nullptr;
}

- (void)loopReady {
    if (backend_ != nullptr) backend_->loop_ready();
}

- (void)lastWindowClosed {
    if (backend_ != nullptr) backend_->last_window_closed();
}

- (void)runPostedTasks {
    if (backend_ != nullptr) backend_->run_posted_tasks();
}

- (void)windowWillClose:(NSNotification*)notification {
    if (backend_ != nullptr) backend_->window_will_close([notification object]);
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    orvane::shell::cocoa::rewatch_ending_signals();
    orvane::shell::cocoa::activate_application();
}

// The backend ends the loop itself once the last window has closed.
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
    (void)sender;
    return NO;
}

// Never vetoed but by the user's Wait, when downloads are under way; the
// windows go from the screen at once.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
    (void)sender;
    if (backend_ != nullptr && backend_->ask_before_terminating()) return NSTerminateLater;
    if (backend_ != nullptr) backend_->will_quit();
    return NSTerminateNow;
}

- (BOOL)windowShouldClose:(NSWindow*)window {
    return backend_ == nullptr || backend_->should_close(window) ? YES : NO;
}

// The app restores no window state of its own; saying so is what macOS 14
// asks of every app, and keeps any restored state's decoding secure.
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app {
    (void)app;
    return YES;
}

- (void)applicationWillTerminate:(NSNotification*)notification {
    (void)notification;
    if (backend_ != nullptr) backend_->will_terminate();
}

- (void)endingSignal:(NSNumber*)signal {
    if (backend_ != nullptr) backend_->ending_signal([signal intValue]);
}

// View > Reload, from the menu or its key, through the responder chain: the
// windows' delegate and the application's.
- (void)reloadPage:(id)sender {
    (void)sender;
    if (backend_ != nullptr) backend_->reload_key();
}

// A reopen (a click on the Dock icon) creates no window; with none on
// screen, it brings back a minimised one, and AppKit is told it is handled.
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)visible {
    (void)sender;
    if (backend_ != nullptr && !visible) backend_->reopen();
    return NO;
}

@end
