// scripts/format in a scratch checkout of its own: --check names the C, C++
// and Objective-C++ files that are not formatted and fails; a format makes
// them pass and touches nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "scratch_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh scratch repository with the real script and style file copied in, so the
// script can rewrite sources without touching the tree under test.
class Format : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "scripts");
        fs::copy_file(ORVANE_SOURCE_DIR "/scripts/format", root_ / "scripts/format");
        fs::copy_file(ORVANE_SOURCE_DIR "/.clang-format", root_ / ".clang-format");
        for (const auto& [name, text] : files_) test_support::write_file(root_ / name, text);
        // The later steps need a repository: git add tells git about some of the files, and
        // .gitignore takes effect for build/.
        ASSERT_EQ(run({"git", "init", "-q"}).exit_status, 0);
        // Tracked, but for new.hpp, which git has not been told of yet.
        ASSERT_EQ(run({"git", "add", ".gitignore", "formatted.cpp", "loose.cpp", "loose.c", "loose.h", "loose.mm",
                       "notes.txt"})
                      .exit_status,
                  0);
    }

    // Runs git itself or a program named relative to the checkout, with nothing but PATH and HOME
    // in its environment. HOME is the checkout, which keeps the personal git settings of whoever
    // runs the tests out of the result.
    test_support::Outcome run(const std::vector<std::string>& argv) const {
        std::vector<std::string> args = argv;
        std::string program = (root_ / argv.front()).string();
        if (argv.front() == "git") {  // in the scratch checkout
            program = "/usr/bin/git";
            // The directory option has to come before the subcommand: "git init -q" becomes "git
            // -C <checkout> init -q".
            args.insert(args.begin() + 1, {"-C", root_.string()});
        }
        const auto done = test_support::run_process(
            {.program = program, .argv = args, .env = {"PATH=/usr/bin:/bin", "HOME=" + root_.string()}});
        // The streamed error is evaluated when the expectation fails, so error() is not called on
        // a success. A failed start then yields a default outcome and the test carries on.
        EXPECT_TRUE(done.has_value()) << done.error();
        return done.value_or(test_support::Outcome{});
    }

    // An unreadable file reads as empty, which equals none of the texts in files_, so a lost file
    // fails the comparison.
    std::string text(const std::string& name) const { return test_support::read_file(root_ / name).value_or(""); }

    // Must stay declared before root_, whose initialiser uses it: members are initialised in order
    // of declaration.
    test_support::ScratchDir scratch_;
    const fs::path root_ = scratch_ / "checkout";
    // Six entries are sources the script should handle, one of them already formatted. The other
    // three must be left alone: the ignore file, a text file that looks like code, and a source in
    // an ignored directory.
    const std::map<std::string, std::string> files_ = {
        {".gitignore", "build/\n"},
        {"formatted.cpp", "int main() { return 0; }\n"},
        {"loose.cpp", "int  main( ){return 0;}\n"},
        {"loose.c", "int f(void){\nreturn 1;}\n"},
        {"loose.h", "#pragma once\nint   g();\n"},
        {"loose.mm", "@interface Thing : NSObject\n- (void)go ;\n@end\nint h(){return 2;}\n"},
        {"new.hpp", "namespace a{int k();}\n"},
        {"notes.txt", "int  not_code( ){}\n"},
        {"build/generated.cpp", "int  generated( ){}\n"},
    };
};

std::set<std::string> named_unformatted(const std::string& err) {
    std::set<std::string> names;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        // The prefix is 23 characters long, its final space included, so the rest of the line is
        // the file name. Lines without it, such as the summary, are skipped.
        if (line.starts_with("format: not formatted: ")) names.insert(line.substr(23));
    }
    return names;
}

TEST_F(Format, CheckNamesEachUnformattedSourceAndFormatFixesThemAlone) {
    const auto check = run({"scripts/format", "--check"});
    EXPECT_EQ(check.exit_status, 1) << check.err;
    EXPECT_EQ(named_unformatted(check.err),
              (std::set<std::string>{"loose.c", "loose.cpp", "loose.h", "loose.mm", "new.hpp"}))
        << check.err;
    // Five sources are badly formatted and formatted.cpp is the sixth; new.hpp counts although it
    // was not added to git.
    EXPECT_NE(check.err.find("format: 5 of 6 files differ from .clang-format; 'make format' formats them\n"),
              std::string::npos)
        << check.err;
    // The check changed nothing.
    for (const auto& [name, content] : files_) EXPECT_EQ(text(name), content) << name;

    const auto format = run({"scripts/format"});
    EXPECT_EQ(format.exit_status, 0) << format.err;
    EXPECT_EQ(text("loose.cpp"), "int main() { return 0; }\n");
    EXPECT_EQ(text("loose.mm"), "@interface Thing : NSObject\n- (void)go;\n@end\nint h() { return 2; }\n");
    // Only C, C++ and Objective-C++ sources that git knows of, outside what it ignores.
    for (const char* name : {"formatted.cpp", "notes.txt", "build/generated.cpp"}) {
        EXPECT_EQ(text(name), files_.at(name)) << name;
    }

    // A second check covers the files whose formatted text is not spelled out above: loose.c,
    // loose.h and new.hpp.
    const auto again = run({"scripts/format", "--check"});
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.out, "format: 6 files formatted as .clang-format says\n");
}

TEST_F(Format, RefusesAClangFormatOtherThanThePinnedOne) {
    test_support::write_file(root_ / "bin/clang-format-19", "#!/bin/sh\necho 'Debian clang-format version 14.0.6'\n",
                             true);
    const auto done = test_support::run_process({.program = (root_ / "scripts/format").string(),
                                                 .argv = {"format", "--check"},
                                                 .env = {"PATH=" + (root_ / "bin").string() + ":/usr/bin:/bin"}});
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->exit_status, 2);
    EXPECT_EQ(done->err, "format: clang-format-19 is not clang-format 19 (Debian clang-format version 14.0.6)\n");
}

}  // namespace
}  // namespace orvane
