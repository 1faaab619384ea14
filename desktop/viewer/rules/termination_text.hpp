// How a process ended, told in one short text.
#pragma once

#include <string>

#include "shared/process_end.hpp"

namespace orvane {

// "exit status: 1", "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core
// dumped)", or "wait status: <n>" for any other end.
std::string termination_text(const ProcessEnd& end);

}  // namespace orvane
