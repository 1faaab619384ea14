// Entry and lifecycle: build the application, hand the main thread to the
// shell's event loop, stop the launched viewer when the application ends.
#pragma once

#include "shell/shell.hpp"

namespace orvane {

// The exit status when the application cannot be built (the reason is on
// standard error).
inline constexpr int BUILD_FAILURE_STATUS = 101;

// Builds and runs the application and gives back the process's exit status:
// the event loop's, or BUILD_FAILURE_STATUS. (A quit through the Cocoa
// backend's terminate: ends the process inside AppKit and never comes back.)
int run();

// Stops the viewer on exit requested and on exit; ignores everything else.
void handle_run_event(shell::App& app, shell::RunEvent event);

// Takes the launched viewer out of the app's ViewerChild and stops it.
void stop_viewer(shell::App& app);

// The hooks of the app's builder: the setup hook (run_startup), and the
// reload and failed-load hooks that hand the main window's to StartupTask.
// The builder must manage a ViewerChild and a StartupTask.
void add_hooks(shell::Builder& builder);

// The configuration the shell is built from: identity, pages, policy, icon.
shell::Config configuration_context();

}  // namespace orvane
