// What the package tests share: the package the setup made, the manifest's
// identity, an extracted copy, and a desktop entry's keys.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "test_support.hpp"

namespace orvane::test_support {

// A field of desktop/manifest.json ("version", "identifier", ...).
std::string manifest_field(const std::string& field);

// The package the setup made (the one .deb in its folder), or an empty path.
std::filesystem::path built_package();

// Unpacks the package's files under `root`, as dpkg-deb -x does.
bool extract_package(const std::filesystem::path& package, const std::filesystem::path& root);

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> desktop_entry_keys(const std::filesystem::path& file);

}  // namespace orvane::test_support
