// The setup hook: find or launch the viewer, wait for it, open its window;
// or print the failure and open the error window.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace orvane {

void run_startup(shell::App& app);

std::expected<void, std::string> open_main_window(shell::App& app, std::uint16_t port);

// "Orvane: <message>" on standard error, then the error window.
void show_startup_failure(shell::App& app, std::string_view message);

shell::WindowOptions main_window_options(std::string url);
shell::WindowOptions error_window_options();

}  // namespace orvane
