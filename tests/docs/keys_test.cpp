// The manual page's KEYS name every key of the README's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Linux keys of the README's table: its first column, the macOS ones in
// brackets left out, "A or B" as two keys.
std::vector<std::string> readme_keys() {
    const std::string readme = text_of(ORVANE_SOURCE_DIR "/README.md");
    const std::size_t table = readme.find("| Key | What it does |");
    if (table == std::string::npos) return {};
    std::vector<std::string> keys;
    std::istringstream lines(readme.substr(table));
    std::string line;
    std::getline(lines, line);  // the header
    std::getline(lines, line);  // the rule
    while (std::getline(lines, line) && line.starts_with("| ")) {
        std::string cell = line.substr(2, line.find(" |", 2) - 2);
        cell = std::regex_replace(cell, std::regex(R"( \([^)]*\))"), "");
        for (std::size_t at = 0; at <= cell.size();) {
            const std::size_t end = std::min(cell.find(" or ", at), cell.size());
            keys.push_back(cell.substr(at, end - at));
            at = end + 4;
        }
    }
    return keys;
}

TEST(ManualPage, KeysNameEveryKeyOfTheReadme) {
    const std::string page = text_of(ORVANE_SOURCE_DIR "/desktop/linux/manual-page.in");
    const std::size_t keys_at = page.find("\n.SH KEYS\n");
    ASSERT_NE(keys_at, std::string::npos);
    const std::string section = page.substr(keys_at, page.find("\n.SH ", keys_at + 1) - keys_at);
    const auto keys = readme_keys();
    EXPECT_GE(keys.size(), 5u);
    for (const std::string& key : keys) {
        EXPECT_TRUE(std::regex_search(
            section,
            std::regex("(^|[\\s\"])" + std::regex_replace(key, std::regex(R"([+])"), R"(\+)") + "([\\s,\"]|$)")))
            << key << " is not in the manual page's KEYS:" << section;
    }
}

}  // namespace
}  // namespace orvane
