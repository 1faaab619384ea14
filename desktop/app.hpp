// Entry and lifecycle: build the application, hand the main thread to the
// shell's event loop, stop the launched viewer when the application ends.
#pragma once

#include "shell/shell.hpp"

namespace orvane {

// Builds and runs the application; does not come back.
[[noreturn]] void run();

// Stops the viewer on exit requested and on exit; ignores everything else.
void handle_run_event(shell::App& app, shell::RunEvent event);

// Takes the launched viewer out of the app's ViewerChild and stops it.
void stop_viewer(shell::App& app);

// The configuration the shell is built from: identity, pages, policy, icon.
shell::Config configuration_context();

}  // namespace orvane
