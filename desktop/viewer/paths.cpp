/*
 * Each answer comes from comparing the type sys::file_type reports with one expected kind.
 */
#include "viewer/paths.hpp"

#include "sys/file_status.hpp"

namespace orvane {

bool is_regular_file(const std::string& path) { return sys::file_type(path) == sys::FileType::Regular; }
bool is_directory(const std::string& path) { return sys::file_type(path) == sys::FileType::Directory; }

}  // namespace orvane
