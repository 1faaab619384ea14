// The launched viewer's search path, from this process's PATH and HOME.
#pragma once

#include <optional>
#include <string>

#include "viewer/rules/search_path.hpp"

namespace orvane {

std::optional<std::string> build_viewer_search_path();

}  // namespace orvane
