// How a process ended: its wait status as desktop/sys takes it apart
// (sys::decode_wait_status), and as the rules tell it (termination_text).
// Plain data only: it names nothing of either side.
#pragma once

#include <optional>
#include <string_view>

namespace orvane {

struct ProcessEnd {
    enum class Kind { Exited, Signalled, Other } kind = Kind::Other;
    int exit_code = 0;                              // when Exited: 0-255
    int signal = 0;                                 // when Signalled: the signal's number on this system
    std::optional<std::string_view> signal_name{};  // when Signalled and the system names it: "SIGKILL"
    bool core_dumped = false;                       // when Signalled
    int wait_status = 0;                            // the status as it came

    friend bool operator==(const ProcessEnd&, const ProcessEnd&) = default;
};

}  // namespace orvane
