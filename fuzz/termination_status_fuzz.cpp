// termination_text for any wait status, taken apart here as the system's
// <sys/wait.h> takes it apart, with the signal's name a known one, none, or
// any bytes: "exit status: <0-255>"; "signal: <n>" with " (<name>)" when a
// name is given and " (core dumped)" exactly when there was a core dump;
// "wait status: <status>" for any other status.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "shared/process_end.hpp"
#include "viewer/rules/termination_text.hpp"

namespace {

using orvane::fuzz::check;

struct KnownSignal {
    int number;
    std::string_view name;
};

// Signals whose numbers are the same on every Linux architecture, named as
// the system names them.
constexpr std::array<KnownSignal, 6> KNOWN_SIGNALS = {
    {{1, "SIGHUP"}, {2, "SIGINT"}, {6, "SIGABRT"}, {9, "SIGKILL"}, {11, "SIGSEGV"}, {15, "SIGTERM"}}};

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

// The name the system gives a signal: the known ones by their number,
// otherwise whatever the rest of the input holds (no name when it is empty).
std::optional<std::string_view> name_for(int signal, std::string_view rest) {
    for (const KnownSignal& known : KNOWN_SIGNALS) {
        if (known.number == signal) return known.name;
    }
    if (rest.empty()) return std::nullopt;
    return rest;
}

void check_signalled(std::string_view text, int status, std::optional<std::string_view> name) {
    int signal = -1;
    check(take(text, "signal: ") && take_number(text, signal), "signal text starts with the signal number");
    check(signal == (status & 0x7f), "signal text carries the signal number");

    if (name) {
        check(take(text, " (") && take(text, *name) && take(text, ")"), "the signal's name follows in brackets");
    }
    for (const KnownSignal& known : KNOWN_SIGNALS) {
        if (known.number == signal) check(name == known.name, "a known signal is named");
    }

    const bool core_dumped = (status & 0x80) != 0;
    check(take(text, " (core dumped)") == core_dumped, "a core dump is told exactly when there was one");
    check(text.empty(), "nothing follows");
}

void check_other(std::string_view text, int status) {
    check(take(text, "wait status: "), "any other end is told as its wait status");
    check(text == std::to_string(status), "the wait status follows, whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int status = 0;
    const std::size_t status_size = std::min(size, sizeof status);
    std::memcpy(&status, data, status_size);
    const std::string_view rest(reinterpret_cast<const char*>(data) + status_size, size - status_size);

    orvane::ProcessEnd end;
    end.wait_status = status;
    if (WIFEXITED(status)) {
        end.kind = orvane::ProcessEnd::Kind::Exited;
        end.exit_code = WEXITSTATUS(status);
        check_exited(orvane::termination_text(end), status);
    } else if (WIFSIGNALED(status)) {
        end.kind = orvane::ProcessEnd::Kind::Signalled;
        end.signal = WTERMSIG(status);
        end.signal_name = name_for(end.signal, rest);
        end.core_dumped = WCOREDUMP(status);
        check_signalled(orvane::termination_text(end), status, end.signal_name);
    } else {
        check_other(orvane::termination_text(end), status);
    }
    return 0;
}
