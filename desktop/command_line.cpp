/*
 * Builds the replies to the version and help options as plain strings and leaves the printing to
 * the caller. The usage text takes its program name and port numbers from the constants the
 * program is built with, so the two cannot drift apart.
 */
#include "command_line.hpp"

#include <string_view>

#include "identity.hpp"
#include "viewer/port.hpp"
#include "viewer/rules/port_text.hpp"

namespace orvane {
namespace {

std::string version_text() { return std::string(identity::PACKAGE_NAME) + " " + std::string(identity::VERSION) + "\n"; }

std::string usage_text() {
    const std::string program(identity::PACKAGE_NAME);
    const std::string port = std::to_string(DEFAULT_VIEWER_PORT);
    // The count includes the preferred port itself: with 10 candidates the text would speak of the
    // 9 ports above it.
    const std::string ports_above = std::to_string(PORT_CANDIDATE_COUNT - 1);
    std::string text = "Usage: " + program + " [--help | --version]\n\n";
    text +=
        "Gives the local Orvane viewer a window of its own. The app reuses a viewer\n"
        "already answering on its port or starts one with the Orvane command-line\n"
        "tool, opens a window on it, and stops the viewer it started when it ends.\n"
        "When the viewer cannot be shown it prints one line beginning \"Orvane:\"\n"
        "on standard error and opens a small error window.\n"
        "\n"
        "Environment:\n";
    text += "  ORVANE_VIEWER_PORT         the preferred port (default " + port + "); the app tries it\n";
    text += "                             and the " + ports_above + " ports above it\n";
    text +=
        "  ORVANE_DESKTOP_NODE_ENTRY  run the viewer as `node <this file> viewer ...`\n"
        "  ORVANE_DESKTOP_CLI         the installed tool to run when the app carries none\n"
        "  HOME, PATH                 the launched viewer's search path\n"
        "\n"
        "The tool is installed with `npm i -g @quendal/cli`.\n";
    text += "More in `man " + program + "` where the package installed it, and in the\n";
    text += "project's README.md and docs/.\n";
    return text;
}

}  // namespace

std::optional<std::string> command_line_answer(std::span<const char* const> arguments) {
    // The first match decides: "--help --version" gives the usage, and "--other --version" still
    // gives the version, since unknown arguments are passed over.
    for (const char* argument : arguments) {
        // A null entry, such as the one that closes argv, ends the list; a string_view must not be
        // made from it.
        if (argument == nullptr) break;
        const std::string_view given(argument);
        if (given == "--version") return version_text();
        if (given == "--help" || given == "-h") return usage_text();
    }
    return std::nullopt;
}

}  // namespace orvane
