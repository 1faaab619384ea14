// Paths: the plain-text operations (viewer/rules/paths.hpp) and what the
// file system says of one.
#pragma once

#include <string>

#include "viewer/rules/paths.hpp"

namespace orvane {

// Status queries that follow symbolic links; a failed query is false.
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);

}  // namespace orvane
