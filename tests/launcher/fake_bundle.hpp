#pragma once

// A bundle laid out as the launcher expects, in a fresh temporary directory:
//   <root>/Orvane.app/Contents/MacOS/orvane-cli        the built launcher
//   <root>/Orvane.app/Contents/MacOS/orvane-sidecar    the fake runtime
//   <root>/Orvane.app/Contents/Resources/cli-runtime/dist/index.js
//   <root>/Orvane.app/Contents/Resources/pglite/
// and <root>/record, where the fake runtime writes how it was started.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace orvane::test_support {

// How the fake runtime was started, as it wrote it down.
struct RuntimeRecord {
    pid_t pid = 0;
    std::vector<std::string> argv;
    std::vector<std::string> env;
};

// The record at `path`; nothing when the runtime never wrote one.
std::expected<std::optional<RuntimeRecord>, std::string> read_record(const std::filesystem::path& path);

// Writes a copy of the built launcher and of the fake runtime into `dir`.
std::expected<void, std::string> install_executables(int dir);

// Writes Resources/ with the entry file (and the files named in `extra_entries`
// beside it) and the pglite directory into `contents`.
std::expected<void, std::string> install_resources(int contents, const std::vector<std::string>& extra_entries = {});

// A small, fixed environment for starting the launcher: a search path, the
// fake runtime's record file and any sanitizer settings this test run has.
std::vector<std::string> launch_environment(const std::filesystem::path& record);

class FakeBundle {
public:
    static std::expected<FakeBundle, std::string> create();

    std::filesystem::path root() const { return temp_.path(); }
    std::filesystem::path macos() const { return root() / "Orvane.app/Contents/MacOS"; }
    std::filesystem::path launcher() const { return macos() / "orvane-cli"; }
    std::filesystem::path runtime() const { return macos() / "orvane-sidecar"; }
    std::filesystem::path resources() const { return root() / "Orvane.app/Contents/Resources"; }
    std::filesystem::path entry() const { return resources() / "cli-runtime/dist/index.js"; }
    std::filesystem::path pglite() const { return resources() / "pglite"; }
    std::filesystem::path record() const { return root() / "record"; }

private:
    explicit FakeBundle(ScratchDir temp) : temp_(std::move(temp)) {}
    ScratchDir temp_;
};

}  // namespace orvane::test_support
