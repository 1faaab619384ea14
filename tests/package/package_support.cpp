/*
 * Looks up manifest strings by regular expression, finds and unpacks the built package with
 * dpkg-deb, and parses desktop entries line by line, sharing no state between calls.
 */
#include "package_support.hpp"

#include <fstream>
#include <iterator>
#include <regex>

#include "app_harness.hpp"

namespace orvane::test_support {

namespace fs = std::filesystem;

std::string manifest_field(const std::string& field) {
    const std::string manifest = read_file(ORVANE_SOURCE_DIR "/desktop/manifest.json").value_or("");
    std::smatch match;
    // The first match at any depth wins, and a missing file, a missing field or a value that isn't
    // a string gives "".
    if (!std::regex_search(manifest, match, std::regex("\"" + field + "\"\\s*:\\s*\"([^\"]*)\""))) return {};
    return match[1];
}

fs::path built_package() {
    fs::path found;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(ORVANE_PACKAGE_DIR)) {
        if (entry.path().extension() == ".deb") {
            found = entry.path();
            ++count;
        }
    }
    return count == 1 ? found : fs::path();
}

bool extract_package(const fs::path& package, const fs::path& root) {
    // The echo runs only if dpkg-deb succeeds, so "ok" stands for its exit status.
    return command_output("dpkg-deb -x '" + package.string() + "' '" + root.string() + "' && echo ok") == "ok\n";
}

std::map<std::string, std::string> desktop_entry_keys(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    bool in_group = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) {
            in_group = line == "[Desktop Entry]";
        } else if (in_group && line.find('=') != std::string::npos && !line.starts_with("#")) {
            // Splits at the first '=', so "Exec=a --b=c" gives "Exec" and "a --b=c"; a repeated
            // key keeps its last value.
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return keys;
}

}  // namespace orvane::test_support
