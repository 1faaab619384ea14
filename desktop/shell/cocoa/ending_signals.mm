#import "shell/cocoa/ending_signals.hpp"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <utility>

#include "sys/pipe.hpp"
#include "sys/signal_exit.hpp"

namespace {

// Written by the handler, read on the main thread; made once per process.
std::optional<orvane::sys::Pipe> signal_pipe;
// The first ending signal since the signals were watched.
std::atomic<int> first_signal{0};

void on_ending_signal(int signal) {
    const int saved = errno;
    int none = 0;
    first_signal.compare_exchange_strong(none, signal);
    const auto byte = static_cast<unsigned char>(signal);
    (void)!::write(signal_pipe->write_end.get(), &byte, 1);
    errno = saved;
}

}  // namespace

// Reads the signals' numbers off the pipe when the run loop finds it readable.
@interface OrvaneSignalReader : NSObject {
    NSFileHandle* handle_;
    id target_;
    SEL action_;
}
- (instancetype)initWithDescriptor:(int)descriptor target:(id)target action:(SEL)action;
@end

@implementation OrvaneSignalReader

- (instancetype)initWithDescriptor:(int)descriptor target:(id)target action:(SEL)action {
    if ((self = [super init]) != nil) {
        handle_ = [[NSFileHandle alloc] initWithFileDescriptor:descriptor closeOnDealloc:NO];
        target_ = [target retain];
        action_ = action;
        [[NSNotificationCenter defaultCenter] addObserver:self
                                                 selector:@selector(readable:)
                                                     name:NSFileHandleDataAvailableNotification
                                                   object:handle_];
        [self wait];
    }
    return self;
}

// The modes by name: GNUstep does not take NSRunLoopCommonModes here.
- (void)wait {
    [handle_ waitForDataInBackgroundAndNotifyForModes:[NSArray arrayWithObjects:NSDefaultRunLoopMode,
                                                                                NSModalPanelRunLoopMode,
                                                                                NSEventTrackingRunLoopMode, nil]];
}

- (void)readable:(NSNotification*)notification {
    (void)notification;
    unsigned char signal = 0;
    // The pipe does not block: every number written so far, then on.
    while (::read(signal_pipe->read_end.get(), &signal, 1) == 1) {
        [target_ performSelector:action_ withObject:[NSNumber numberWithInt:signal]];
    }
    [self wait];
}

- (void)dealloc {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [handle_ release];
    [target_ release];
    [super dealloc];
}

@end

namespace orvane::shell::cocoa {
namespace {

OrvaneSignalReader* reader = nil;

// What each ending signal had before it was first watched; nothing while it
// is not watched. A signal ignored then (nohup, a background job) is never
// watched: it stays ignored.
std::array<std::optional<struct sigaction>, orvane::sys::ENDING_SIGNALS.size()> previous_actions;

bool install_handlers();

}  // namespace

bool watch_ending_signals(id target, SEL action) {
    if (!signal_pipe) {
        auto made = sys::open_pipe();
        if (!made) return false;
        signal_pipe.emplace(*std::move(made));
    }
    [reader release];
    reader = [[OrvaneSignalReader alloc] initWithDescriptor:signal_pipe->read_end.get() target:target action:action];
    first_signal.store(0);
    for (std::size_t i = 0; i < sys::ENDING_SIGNALS.size(); ++i) {
        if (previous_actions[i]) continue;
        struct sigaction previous{};
        if (::sigaction(sys::ENDING_SIGNALS[i], nullptr, &previous) != 0) return false;
        previous_actions[i] = previous;
    }
    return install_handlers();
}

void rewatch_ending_signals() {
    if (reader != nil) (void)install_handlers();
}

namespace {

bool install_handlers() {
    struct sigaction watched{};
    watched.sa_handler = &on_ending_signal;
    sigemptyset(&watched.sa_mask);
    watched.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < sys::ENDING_SIGNALS.size(); ++i) {
        const auto& previous = previous_actions[i];
        if (!previous) continue;
        // Ignored from the start: ignored again, should anything have set a
        // handler since.
        const bool ignored = (previous->sa_flags & SA_SIGINFO) == 0 && previous->sa_handler == SIG_IGN;
        if (::sigaction(sys::ENDING_SIGNALS[i], ignored ? &*previous : &watched, nullptr) != 0) return false;
    }
    return true;
}

}  // namespace

int first_ending_signal() { return first_signal.load(); }

void unwatch_ending_signals() {
    for (std::size_t i = 0; i < sys::ENDING_SIGNALS.size(); ++i) {
        if (auto& previous = previous_actions[i]) ::sigaction(sys::ENDING_SIGNALS[i], &*previous, nullptr);
        previous_actions[i].reset();
    }
    [reader release];
    reader = nil;
}

}  // namespace orvane::shell::cocoa
