// The search path a launched viewer gets, formed from PATH and HOME as given:
// the user's PATH, then the usual per-user and system tool directories it
// lacks.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::array<std::string_view, 8> HOME_TOOL_DIRS = {
    ".local/bin", ".volta/bin",      ".asdf/shims",       ".mise/shims",
    ".bun/bin",   ".npm-global/bin", ".local/share/pnpm", "Library/pnpm"};
inline constexpr std::array<std::string_view, 2> SYSTEM_TOOL_DIRS = {"/opt/homebrew/bin", "/usr/local/bin"};
inline constexpr char SEARCH_PATH_SEPARATOR = ':';

// PATH's own entries keep their places (empty ones and duplicates included);
// the tool directories are appended unless an equal path is there already.
// Nothing when an entry would contain ':' itself.
std::optional<std::string> build_viewer_search_path(const std::optional<std::string>& path,
                                                    const std::optional<std::string>& home);

}  // namespace orvane
