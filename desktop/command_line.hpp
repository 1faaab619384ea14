// What orvane-desktop answers on its command line without starting the app:
// its version and a short usage. Every other argument is ignored.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace orvane {

// The text to print on standard output for the first of "--version",
// "--help" or "-h" among `arguments` (the program's name left out), or
// nothing when none is there and the app starts as usual.
std::optional<std::string> command_line_answer(std::span<const char* const> arguments);

}  // namespace orvane
