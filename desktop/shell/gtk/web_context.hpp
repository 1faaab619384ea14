// The one web context every view of the shell lives on: WebKit's default
// one but for the memory limit of its web processes (web_process_memory_limit_mib),
// which only a context of the shell's own making can carry.
#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Made at the first call, kept for the process's life. Main thread.
WebKitWebContext* web_context();

}  // namespace orvane::shell::gtk
