/*
 * Reads PATH and HOME from the process and passes them to the two-argument overload, keeping unset
 * distinct from empty.
 */
#include "viewer/search_path.hpp"

#include <cstdlib>

namespace orvane {

std::optional<std::string> build_viewer_search_path() {
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    return build_viewer_search_path(path ? std::optional<std::string>(path) : std::nullopt,
                                    home ? std::optional<std::string>(home) : std::nullopt);
}

}  // namespace orvane
