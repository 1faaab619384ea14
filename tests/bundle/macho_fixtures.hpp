// Real Mach-O files for the release's checks, built as the tests run by the
// project's Mac cross toolchain (the pinned Zig of scripts/mac-cross/zig,
// which scripts/install-deps installs): a library and an executable for arm64
// and a given macOS, a library for x86_64, universal files made of two by
// llvm-lipo (LLVM 19's, also from scripts/install-deps), and objects whose
// only minimum is an older LC_VERSION_MIN_MACOSX or another platform's
// LC_BUILD_VERSION. Each is built once, on first use, into the folder given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane::bundle_tests {

class MachOFixtures {
public:
    explicit MachOFixtures(std::filesystem::path at) : dir_(std::move(at)) {
        std::filesystem::create_directories(dir_);
        test_support::write_file(dir_ / "addon.c", "int orvane_fixture(void) { return 21; }\n");
        test_support::write_file(dir_ / "main.c", "int main(void) { return 0; }\n");
    }

    // A library (as a native addon is) of arm64 code for `macos` ("12.0") and later.
    std::filesystem::path arm64_library(const std::string& macos) {
        return zig("arm64-" + macos + ".dylib", {"build-lib", "-dynamic", "-target", "aarch64-macos." + macos,
                                                 "-fno-compiler-rt", "-OReleaseSmall", (dir_ / "addon.c").string()});
    }
    // An executable (as the runtime is) of arm64 code for `macos` and later.
    std::filesystem::path arm64_executable(const std::string& macos) {
        return zig("arm64-" + macos + "-exe", {"build-exe", "-target", "aarch64-macos." + macos, "-fno-compiler-rt",
                                               "-OReleaseSmall", (dir_ / "main.c").string(), "-lc"});
    }
    // A library of x86_64 code alone, for macOS 12.0.
    std::filesystem::path x86_64_library() {
        return zig("x86_64-12.0.dylib", {"build-lib", "-dynamic", "-target", "x86_64-macos.12.0", "-fno-compiler-rt",
                                         "-OReleaseSmall", (dir_ / "addon.c").string()});
    }
    // A universal library: x86_64 and arm64 for `macos`.
    std::filesystem::path universal_library(const std::string& macos) {
        const std::filesystem::path out = dir_ / ("universal-" + macos + ".dylib");
        if (!std::filesystem::exists(out)) {
            const std::string arm64 = arm64_library(macos).string(), x86_64 = x86_64_library().string();
            run({"/bin/sh", "sh", "-c", "exec \"$(command -v llvm-lipo-19 || command -v llvm-lipo)\" \"$@\"", "lipo",
                 "-create", x86_64, arm64, "-output", out.string()});
        }
        return out;
    }
    // An arm64 object whose minimum stands in LC_VERSION_MIN_MACOSX, as older
    // tools wrote it ("13, 5"), and no LC_BUILD_VERSION.
    std::filesystem::path arm64_version_min_object(const std::string& major_minor) {
        const std::string name = "version-min-" + major_minor.substr(0, major_minor.find(',')) + ".o";
        const std::filesystem::path source = dir_ / (name + ".s");
        test_support::write_file(source, ".macosx_version_min " + major_minor + "\n.text\n.globl _f\n_f:\n  ret\n");
        return zig(name, {"cc", "-target", "aarch64-macos.12.0", "-c", source.string()}, "-o");
    }
    // An arm64 object built for iOS 15.0: an LC_BUILD_VERSION, for no macOS.
    std::filesystem::path ios_object() {
        return zig("ios-15.0.o", {"cc", "-target", "aarch64-ios.15.0", "-c", (dir_ / "addon.c").string()}, "-o");
    }

private:
    // Runs the pinned Zig with `args`, writing `name` in the folder (through
    // -femit-bin=, or the option `out_flag` followed by the path).
    std::filesystem::path zig(const std::string& name, std::vector<std::string> args,
                              const std::string& out_flag = "") {
        const std::filesystem::path out = dir_ / name;
        if (std::filesystem::exists(out)) return out;
        if (out_flag.empty()) {
            args.push_back("-femit-bin=" + out.string());
        } else {
            args.push_back(out_flag);
            args.push_back(out.string());
        }
        args.insert(args.begin(), {ORVANE_SOURCE_DIR "/scripts/mac-cross/zig", "zig"});
        run(args);
        return out;
    }

    // Runs the program `argv[0]` with the rest as its whole argument vector.
    void run(std::vector<std::string> argv) {
        const std::string program = argv.front();
        argv.erase(argv.begin());
        const auto outcome =
            test_support::run_process({.program = program, .argv = argv, .env = sys::current_environment()});
        if (!outcome || outcome->exit_status != 0) {
            ADD_FAILURE() << "building a Mach-O fixture failed: " << program << "\n"
                          << (outcome ? outcome->out + outcome->err : outcome.error());
        }
    }

    std::filesystem::path dir_;
};

}  // namespace orvane::bundle_tests
