// How a process ended, told in one short text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A wait status taken apart (the taking apart is the system's business).
struct ProcessEnd {
    enum class Kind { Exited, Signalled, Other } kind = Kind::Other;
    int exit_code = 0;                            // when Exited
    int signal = 0;                               // when Signalled
    std::optional<std::string_view> signal_name;  // when Signalled and the system names it: "SIGKILL"
    bool core_dumped = false;                     // when Signalled
    int wait_status = 0;                          // the status as it came
};

// "exit status: 1", "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core
// dumped)", or "wait status: <n>" for any other end.
std::string termination_text(const ProcessEnd& end);

}  // namespace orvane
