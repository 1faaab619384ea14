// SIGTERM, SIGINT and SIGHUP as messages on the main run loop.
#pragma once

#import <Foundation/Foundation.h>

namespace orvane::shell::cocoa {

// From now on each of those signals, instead of ending the process, sends
// `action` (taking an NSNumber with the signal) to `target` from the main run
// loop, in its default, modal-panel and event-tracking modes. The handler
// itself only writes the signal's number to a pipe. A signal ignored at the
// first call stays ignored. False when the pipe or a handler cannot be set up.
bool watch_ending_signals(id target, SEL action);

// Puts the handlers back should anything have replaced them since (GNUstep's
// AppKit sets its own as it finishes launching).
void rewatch_ending_signals();

// The first of those signals that came since they were watched (0: none),
// whether or not the run loop has seen it yet.
int first_ending_signal();

// Gives each signal back what it had before it was first watched.
void unwatch_ending_signals();

}  // namespace orvane::shell::cocoa
