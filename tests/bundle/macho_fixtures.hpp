// Real Mach-O files for the release's checks, made as the tests run from
// small descriptions: each is written as the YAML that LLVM's yaml2obj reads
// (yaml2obj-19, of Debian's llvm-19, which scripts/install-deps installs: the
// way LLVM tests its own Mach-O tools) and turned into the file by it; a
// universal file is made of thin ones by llvm-lipo. A description gives the
// header (arm64 or x86_64; executable, dynamic library, loadable bundle,
// object file or debug symbols) and the load commands the checks read:
// LC_BUILD_VERSION for macOS or another platform, LC_VERSION_MIN_MACOSX,
// LC_ID_DYLIB (for a library), LC_LOAD_DYLIB and LC_RPATH. The files hold no
// code: the checks read headers and load commands alone, and LLVM's tools
// refuse a file whose load commands do not add up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/process.hpp"
#include "test_support.hpp"

namespace orvane::bundle_tests {

enum class Arch { arm64, x86_64 };

// The header's filetype values.
enum class FileType : unsigned { object = 1, execute = 2, dylib = 6, bundle = 8, dsym = 10 };

// A thin Mach-O file, as its header and load commands state it: by default an
// arm64 library for macOS 12.0 linking libSystem; each setter returns a copy
// with one thing changed.
struct MachO {
    Arch arch = Arch::arm64;
    FileType type = FileType::dylib;
    std::string macos = "12.0";  // LC_BUILD_VERSION's minos for macOS; empty: none
    std::string version_min;     // LC_VERSION_MIN_MACOSX's version; empty: none
    std::string ios;             // LC_BUILD_VERSION's minos for iOS; empty: none
    std::vector<std::string> libraries = {"/usr/lib/libSystem.B.dylib"};  // LC_LOAD_DYLIB
    std::vector<std::string> rpaths;                                      // LC_RPATH

    MachO for_arch(Arch value) const { return with(&MachO::arch, value); }
    MachO of_type(FileType value) const { return with(&MachO::type, value); }
    MachO for_macos(std::string value) const { return with(&MachO::macos, std::move(value)); }
    MachO with_version_min(std::string value) const { return with(&MachO::version_min, std::move(value)); }
    MachO for_ios(std::string value) const { return with(&MachO::ios, std::move(value)); }
    MachO linking(std::vector<std::string> value) const { return with(&MachO::libraries, std::move(value)); }
    MachO with_rpaths(std::vector<std::string> value) const { return with(&MachO::rpaths, std::move(value)); }

private:
    template <typename T>
    MachO with(T MachO::* field, T value) const {
        MachO copy = *this;
        copy.*field = std::move(value);
        return copy;
    }
};

// The YAML of `file` for yaml2obj.
inline std::string macho_yaml(const MachO& file) {
    // "12.0" as LLVM packs a version: major << 16 | minor << 8 | patch.
    const auto packed = [](const std::string& version) {
        unsigned parts[3] = {0, 0, 0};
        std::size_t at = 0;
        for (unsigned& part : parts) {
            if (at > version.size()) break;
            const std::size_t dot = version.find('.', at);
            part = static_cast<unsigned>(std::stoul(version.substr(at, dot - at)));
            at = dot == std::string::npos ? version.size() + 1 : dot + 1;
        }
        return std::to_string(parts[0] << 16 | parts[1] << 8 | parts[2]);
    };
    const auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    };
    std::string commands;
    unsigned count = 0, size = 0;
    const auto add = [&](unsigned cmdsize, const std::string& text) {
        commands += text;
        size += cmdsize;
        ++count;
    };
    // A command that ends with a string: its fixed part, the string and a NUL,
    // padded to 8 bytes.
    const auto with_string = [&](const std::string& head, unsigned fixed, const std::string& value) {
        const unsigned cmdsize = (fixed + static_cast<unsigned>(value.size()) + 1 + 7) / 8 * 8;
        add(cmdsize, "  - cmd: " + head + "\n    cmdsize: " + std::to_string(cmdsize) + "\n" +
                         (head == "LC_RPATH" ? "    path: 12\n"
                                             : "    dylib:\n      name: 24\n      timestamp: 2\n"
                                               "      current_version: 65536\n      compatibility_version: 65536\n") +
                         "    Content: " + quoted(value) +
                         "\n    ZeroPadBytes: " + std::to_string(cmdsize - fixed - value.size()) + "\n");
    };
    const auto build_version = [&](unsigned platform, const std::string& minos) {
        add(24, "  - cmd: LC_BUILD_VERSION\n    cmdsize: 24\n    platform: " + std::to_string(platform) +
                    "\n    minos: " + packed(minos) + "\n    sdk: " + packed(minos) + "\n    ntools: 0\n");
    };
    if (file.type == FileType::dylib) with_string("LC_ID_DYLIB", 24, "@rpath/fixture.dylib");
    if (!file.macos.empty()) build_version(1, file.macos);
    if (!file.ios.empty()) build_version(2, file.ios);
    if (!file.version_min.empty()) {
        add(16, "  - cmd: LC_VERSION_MIN_MACOSX\n    cmdsize: 16\n    version: " + packed(file.version_min) +
                    "\n    sdk: 0\n");
    }
    for (const std::string& library : file.libraries) with_string("LC_LOAD_DYLIB", 24, library);
    for (const std::string& rpath : file.rpaths) with_string("LC_RPATH", 12, rpath);

    const bool arm64 = file.arch == Arch::arm64;
    return "--- !mach-o\nFileHeader:\n  magic: 0xFEEDFACF\n  cputype: " +
           std::string(arm64 ? "0x0100000C" : "0x01000007") +
           "\n  cpusubtype: " + std::string(arm64 ? "0x00000000" : "0x00000003") +
           "\n  filetype: " + std::to_string(static_cast<unsigned>(file.type)) + "\n  ncmds: " + std::to_string(count) +
           "\n  sizeofcmds: " + std::to_string(size) + "\n  flags: 0x00000000\n  reserved: 0x00000000\n" +
           (commands.empty() ? std::string() : "LoadCommands:\n" + commands) + "...\n";
}

// Mach-O files made into a folder, each once by its name.
class MachOFixtures {
public:
    explicit MachOFixtures(std::filesystem::path at) : dir_(std::move(at)) {
        std::filesystem::create_directories(dir_);
    }

    // The file `name` as `file` describes it.
    std::filesystem::path make(const std::string& name, const MachO& file) {
        const std::filesystem::path out = dir_ / name;
        if (std::filesystem::exists(out)) return out;
        const std::filesystem::path yaml = dir_ / (name + ".yaml");
        std::filesystem::create_directories(out.parent_path());
        test_support::write_file(yaml, macho_yaml(file));
        run("yaml2obj", {yaml.string(), "-o", out.string()});
        return out;
    }
    // A universal file of the thin files `slices`.
    std::filesystem::path universal(const std::string& name, const std::vector<std::filesystem::path>& slices) {
        const std::filesystem::path out = dir_ / name;
        if (std::filesystem::exists(out)) return out;
        std::vector<std::string> args = {"-create"};
        for (const auto& slice : slices) args.push_back(slice.string());
        args.insert(args.end(), {"-output", out.string()});
        run("llvm-lipo", args);
        return out;
    }

    // A library (as a native addon is) of arm64 code for `macos` ("12.0") and later.
    std::filesystem::path arm64_library(const std::string& macos) {
        return make("arm64-" + macos + ".dylib", MachO{}.for_macos(macos));
    }
    // An executable (as the runtime is) of arm64 code for `macos` and later.
    std::filesystem::path arm64_executable(const std::string& macos) {
        return make("arm64-" + macos + "-exe", MachO{}.of_type(FileType::execute).for_macos(macos));
    }
    // A library of x86_64 code alone, for macOS 12.0.
    std::filesystem::path x86_64_library() { return make("x86_64-12.0.dylib", MachO{}.for_arch(Arch::x86_64)); }
    // A universal library: x86_64 for 12.0 and arm64 for `macos`.
    std::filesystem::path universal_library(const std::string& macos) {
        return universal("universal-" + macos + ".dylib", {x86_64_library(), arm64_library(macos)});
    }
    // An arm64 library whose minimum stands in LC_VERSION_MIN_MACOSX, as older
    // tools wrote it, and no LC_BUILD_VERSION.
    std::filesystem::path arm64_version_min_library(const std::string& version) {
        return make("version-min-" + version + ".dylib", MachO{}.for_macos("").with_version_min(version));
    }
    // An arm64 library built for iOS 15.0: an LC_BUILD_VERSION, for no macOS.
    std::filesystem::path ios_library() { return make("ios-15.0.dylib", MachO{}.for_macos("").for_ios("15.0")); }

private:
    // Runs LLVM 19's `tool` (versioned or not) with `args`.
    void run(const std::string& tool, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"sh", "-c",
                                         "tool=$(command -v " + tool + "-19 || command -v " + tool + ") || { echo \"" +
                                             tool +
                                             " is missing (llvm-19)\" >&2; exit 127; }\n"
                                             "exec \"$tool\" \"$@\"",
                                         tool};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto outcome =
            test_support::run_process({.program = "/bin/sh", .argv = argv, .env = sys::current_environment()});
        if (!outcome || outcome->exit_status != 0) {
            ADD_FAILURE() << "making a Mach-O fixture failed: " << tool << "\n"
                          << (outcome ? outcome->out + outcome->err : outcome.error());
        }
    }

    std::filesystem::path dir_;
};

}  // namespace orvane::bundle_tests
