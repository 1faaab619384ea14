/*
 * Prints the version or usage when asked, and otherwise runs the app and passes on its exit
 * status.
 */
#include <cstddef>
#include <cstdio>
#include <span>

#include "app.hpp"
#include "command_line.hpp"

int main(int argc, char** argv) {
    // --version and --help answer without a display and start nothing.
    const auto arguments = argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
                                    : std::span<const char* const>();
    if (const auto answer = orvane::command_line_answer(arguments)) {
        // Output is buffered, so a failed write may show only at the flush; either failure gives
        // status 1.
        return std::fputs(answer->c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    return orvane::run();
}
