// termination_status_text for any wait status of a process that exited or
// was killed by a signal: "exit status: <0-255>", or "signal: <n>" with an
// optional " (SIG<NAME>)" and " (core dumped)" after it.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "check.hpp"
#include "viewer/wait.hpp"

namespace {

using orvane::fuzz::check;

struct KnownSignal {
    int number;
    std::string_view name;
};

// Signals whose numbers are the same on every Linux architecture.
constexpr std::array<KnownSignal, 6> KNOWN_SIGNALS = {
    {{1, "HUP"}, {2, "INT"}, {6, "ABRT"}, {9, "KILL"}, {11, "SEGV"}, {15, "TERM"}}};

// Takes a decimal number without leading zeros off the front of text.
bool take_number(std::string_view& text, int& number) {
    const std::size_t length = std::min(text.find_first_not_of("0123456789"), text.size());
    if (length == 0 || length > 3 || (length > 1 && text.front() == '0')) return false;
    number = 0;
    for (char digit : text.substr(0, length)) number = number * 10 + (digit - '0');
    text.remove_prefix(length);
    return true;
}

bool take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

void check_exited(std::string_view text, int status) {
    int code = -1;
    check(take(text, "exit status: ") && take_number(text, code) && text.empty(), "exit text is well-formed");
    check(code == ((status >> 8) & 0xff), "exit text carries the exit status");
}

void check_signalled(std::string_view text, int status) {
    int signal = -1;
    check(take(text, "signal: ") && take_number(text, signal), "signal text starts with the signal number");
    check(signal == (status & 0x7f), "signal text carries the signal number");

    std::string_view name;
    if (take(text, " (SIG")) {
        const std::size_t end = text.find(')');
        check(end != std::string_view::npos, "signal name is closed");
        name = text.substr(0, end);
        check(!name.empty() && std::ranges::all_of(name,
                                                   [](char c) {
                                                       return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                                              c == '+' || c == '-';
                                                   }),
              "signal name is upper-case letters, digits, + and -");
        text.remove_prefix(end + 1);
    }
    for (const KnownSignal& known : KNOWN_SIGNALS) {
        if (known.number == signal) check(name == known.name, "a known signal is named");
    }

    const bool core_dumped = (status & 0x80) != 0;
    check(take(text, " (core dumped)") == core_dumped, "a core dump is told exactly when there was one");
    check(text.empty(), "nothing follows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int status = 0;
    std::memcpy(&status, data, std::min(size, sizeof status));

    if (WIFEXITED(status)) {
        check_exited(orvane::termination_status_text(status), status);
    } else if (WIFSIGNALED(status)) {
        check_signalled(orvane::termination_status_text(status), status);
    }
    return 0;
}
