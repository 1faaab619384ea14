// A small stand-in for the real tool's built folder and its database assets,
// with native code among them as a release's tool may carry it, and the file
// helpers the bundle suites share.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>

#include "test_support.hpp"

namespace orvane::bundle_tests {

namespace fs = std::filesystem;

// The file's bytes; empty when it cannot be read.
inline std::string read_text(const fs::path& file) { return test_support::read_file(file).value_or(""); }

inline std::string in_quotes(const fs::path& path) { return "'" + path.string() + "'"; }

// Every file below `root` (relative path to content); links by their target.
inline std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[name] = read_text(entry.path());
        }
    }
    return files;
}

// The first bytes of files of native code and of files that merely resemble it.
inline std::string bytes(std::initializer_list<unsigned char> values) { return {values.begin(), values.end()}; }
inline const std::string kMachO64 = bytes({0xcf, 0xfa, 0xed, 0xfe, 0x0c, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
inline const std::string kMachO32 = bytes({0xce, 0xfa, 0xed, 0xfe, 0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});
inline const std::string kUniversal = bytes({0xca, 0xfe, 0xba, 0xbe, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x07});
inline const std::string kJavaClass = bytes({0xca, 0xfe, 0xba, 0xbe, 0x00, 0x00, 0x00, 0x34, 0x00, 0x1d, 0x0a, 0x00});
inline const std::string kElf = bytes({0x7f, 'E', 'L', 'F', 0x02, 0x01, 0x01, 0x00});

struct FakeTool {
    explicit FakeTool(const fs::path& at) : dist(at / "tool-build"), pglite(at / "db-assets") {
        for (const auto& [name, content] : dist_files) test_support::write_file(dist / name, content);
        for (const auto& [name, content] : pglite_files) test_support::write_file(pglite / name, content);
    }
    fs::path dist, pglite;
    // Mach-O files at four depths, their names in another order than their
    // depths, in both folders; and files that are no Mach-O.
    std::map<std::string, std::string> dist_files = {
        {"index.js", "import './chunks/viewer.js';\n"},
        {"package.json", "{\"name\": \"@quendal/cli\", \"version\": \"1.4.2\", \"type\": \"module\"}\n"},
        {"chunks/viewer.js", "export {};\n"},
        {".env.defaults", "MODE=release\n"},
        {"esbuild", kMachO64},
        {"node_modules/better-db/build/Release/db.node", kMachO64},
        {"node_modules/better-db/prebuilds/linux-x64/db.node", kElf},
        {"vendor/fsevents.node", kUniversal},
        {"vendor/Worker.class", kJavaClass},
        {"vendor/short", bytes({0xca, 0xfe, 0xba, 0xbe})},
    };
    std::map<std::string, std::string> pglite_files = {
        {"postgres.wasm", bytes({0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00})},
        {"share/postgresql/tz/UTC", "TZif"},
        {"lib/postgresql/ext/vector.dylib", kMachO32},
    };
};

}  // namespace orvane::bundle_tests
