// docs/layout.md names only what is there: each path in backticks, read
// from the top or from the folder its row is about (a name alone anywhere
// under that folder, `*` within one name).
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = ORVANE_SOURCE_DIR;

// A token that reads as a path: a folder, a file with an extension, or a
// pattern; options, commands and bare program names are not.
bool looks_like_path(const std::string& token) {
    static const std::regex path(R"([A-Za-z0-9_.*@+-]+(/[A-Za-z0-9_.*@+-]+)*/?)");
    if (!std::regex_match(token, path) || token.starts_with("-")) return false;
    return token.find('/') != std::string::npos || token.find('*') != std::string::npos ||
           std::regex_search(token, std::regex(R"(\.[A-Za-z]+$)"));
}

// Every file and folder under `folder`, relative to it, leaving out builds
// and git's own.
std::vector<std::string> entries_under(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name == "build" || name == ".git" || name == "node_modules") {
            it.disable_recursion_pending();
            continue;
        }
        found.push_back(fs::relative(it->path(), folder).string());
    }
    return found;
}

bool names_something(const std::string& token, const fs::path& folder) {
    const std::string pattern = token.ends_with("/") ? token.substr(0, token.size() - 1) : token;
    if (pattern.find('*') == std::string::npos && (fs::exists(ROOT / pattern) || fs::exists(folder / pattern))) {
        return true;
    }
    for (const std::string& entry : entries_under(folder)) {
        // The whole relative path, or any tail of it that starts a name.
        for (std::size_t at = 0; at != std::string::npos; at = entry.find('/', at + 1)) {
            const std::string tail = at == 0 ? entry : entry.substr(at + 1);
            if (::fnmatch(pattern.c_str(), tail.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0) return true;
            if (at == 0 && ::fnmatch(pattern.c_str(), tail.c_str(), FNM_PATHNAME) == 0) return true;
        }
    }
    return false;
}

TEST(Layout, NamesOnlyPathsThatExist) {
    std::ifstream in(ROOT / "docs/layout.md");
    ASSERT_TRUE(in) << "docs/layout.md";
    const std::regex row_folder(R"(^\| `([^`]+/)` \|)");
    const std::regex backticked("`([^`]+)`");
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        fs::path folder = ROOT;
        std::smatch row;
        if (std::regex_search(line, row, row_folder)) folder = ROOT / row[1].str();
        for (auto it = std::sregex_iterator(line.begin(), line.end(), backticked); it != std::sregex_iterator(); ++it) {
            const std::string token = (*it)[1];
            if (!looks_like_path(token)) continue;
            ++checked;
            EXPECT_TRUE(names_something(token, folder))
                << "docs/layout.md names `" << token << "`, which is not in " << fs::relative(folder, ROOT).string()
                << "\n  " << line.substr(0, 100);
        }
    }
    EXPECT_GT(checked, 50);  // the page was read, its rows seen
}

}  // namespace
}  // namespace orvane
