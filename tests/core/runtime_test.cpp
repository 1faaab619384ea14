/*
 * Checks which program and entry script are chosen to run the CLI, and when the bundled pglite
 * directory is reported. The tests lay out files in a scratch directory, then pass the entry
 * override, the CLI override and the executable path as optional strings, along with the list of
 * standard places. The order of precedence is the entry override, a complete bundle, the CLI
 * override, the standard places and last the bare name orvane.
 */
#include "viewer/runtime.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;

// A bundle-shaped tree: <root>/Contents/MacOS/orvane-desktop and friends.
class RuntimeResolution : public ::testing::Test {
protected:
    fs::path macos() const { return scratch_ / "Contents" / "MacOS"; }
    // Only the path matters: the fixture never creates this file. The bundle is located from it,
    // with the runtime beside it and the resources one level above its directory.
    std::string exe() const { return (macos() / "orvane-desktop").string(); }
    fs::path runtime() const { return macos() / "orvane-sidecar"; }
    fs::path entry() const { return scratch_ / "Contents/Resources/cli-runtime/dist/index.js"; }
    fs::path pglite() const { return scratch_ / "Contents/Resources/pglite"; }
    // Both files are needed, since a bundle with just one of them is passed over.
    void complete_bundle() const {
        write_file(runtime(), "#!/bin/sh\n", true);
        write_file(entry(), "// entry\n");
    }
    // The views point into the two members, so they are valid only as long as the fixture. Their
    // order is the order of preference.
    std::vector<std::string_view> places() const { return {installed_a_, installed_b_}; }

    // Must stay ahead of the two strings below: members are initialized in order of declaration,
    // and both build their paths from this one.
    test_support::ScratchDir scratch_;
    std::string installed_a_ = (scratch_ / "homebrew/orvane").string();
    std::string installed_b_ = (scratch_ / "local/orvane").string();
};

TEST_F(RuntimeResolution, NodeEntryOverrideWinsOverEverything) {
    complete_bundle();
    const auto r = resolve_cli_runtime({"/tmp/x.js", "/usr/bin/orvane", exe()}, places());
    EXPECT_EQ(r, (CliRuntime{"node", "/tmp/x.js"}));
    // An empty override still counts as set: it gives node with an empty entry, even though the
    // bundle is complete.
    EXPECT_EQ(resolve_cli_runtime({"", std::nullopt, exe()}, places()), (CliRuntime{"node", ""}));
}

TEST_F(RuntimeResolution, CompleteBundleWinsOverTheCliOverride) {
    complete_bundle();
    const auto r = resolve_cli_runtime({std::nullopt, "/usr/bin/orvane", exe()}, places());
    EXPECT_EQ(r, (CliRuntime{runtime().string(), entry().string()}));
}

TEST_F(RuntimeResolution, RuntimeSymlinkToAFileCounts) {
    write_file(scratch_ / "real-node", "#!/bin/sh\n", true);
    fs::create_directories(macos());
    // The link is followed to decide whether it is a file, but the result names the link itself,
    // not real-node.
    fs::create_symlink(scratch_ / "real-node", runtime());
    write_file(entry(), "");
    EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, exe()}, places()),
              (CliRuntime{runtime().string(), entry().string()}));
}

TEST_F(RuntimeResolution, WithoutExecutePermissionTheRuntimeIsStillChosen) {
    complete_bundle();
    // Being a file is what counts. A bundle that lost its execute bit is still picked, not quietly
    // replaced by another CLI.
    fs::permissions(runtime(), fs::perms::owner_read);
    EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, exe()}, places()).program, runtime().string());
}

TEST_F(RuntimeResolution, IncompleteBundlesFallThrough) {
    const struct {
        const char* name;
        bool runtime_file, runtime_dir, entry_file;
    } cases[] = {
        {"runtime only", true, false, false},
        {"entry only", false, false, true},
        {"runtime is a directory", false, true, true},
    };
    for (const auto& c : cases) {
        // A fresh tree for each case: in a shared one, the runtime of the first case and the entry
        // of the second would add up to a complete bundle.
        test_support::ScratchDir scratch;
        const fs::path macos_dir = scratch.path() / "Contents/MacOS";
        fs::create_directories(macos_dir);
        if (c.runtime_file) write_file(macos_dir / "orvane-sidecar", "", true);
        if (c.runtime_dir) fs::create_directories(macos_dir / "orvane-sidecar");
        if (c.entry_file) write_file(scratch.path() / "Contents/Resources/cli-runtime/dist/index.js", "");
        const std::string exe_path = (macos_dir / "orvane-desktop").string();

        // Asked twice, with and without the CLI override, to show that an incomplete bundle falls
        // to the next choice in line. The second call ends at the bare name because neither
        // standard place has a file.
        EXPECT_EQ(resolve_cli_runtime({std::nullopt, "my-orvane", exe_path}, places()),
                  (CliRuntime{"my-orvane", std::nullopt}))
            << c.name;
        EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, exe_path}, places()),
                  (CliRuntime{"orvane", std::nullopt}))
            << c.name;
    }
}

TEST_F(RuntimeResolution, StandardPlacesInOrderThenTheBareName) {
    EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, exe()}, places()), (CliRuntime{"orvane", std::nullopt}));
    // The second place is filled first, so its win shows that a missing first place is skipped.
    // Once both exist, the first one takes over.
    write_file(installed_b_, "", true);
    EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, exe()}, places()),
              (CliRuntime{installed_b_, std::nullopt}));
    write_file(installed_a_, "", true);
    EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, exe()}, places()),
              (CliRuntime{installed_a_, std::nullopt}));
    // A directory in a standard place is not a file.
    EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, exe()}, std::vector<std::string_view>{"/usr"}),
              (CliRuntime{"orvane", std::nullopt}));
}

TEST_F(RuntimeResolution, NoExecutablePathMeansNoBundle) {
    complete_bundle();
    EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, std::nullopt}, places()),
              (CliRuntime{"orvane", std::nullopt}));
    // A bare name has no directory part to locate a bundle from, so it ends like a missing path.
    EXPECT_EQ(resolve_cli_runtime({std::nullopt, std::nullopt, "orvane-desktop"}, places()),
              (CliRuntime{"orvane", std::nullopt}));
}

TEST_F(RuntimeResolution, PgliteAssetsOnlyWhenADirectory) {
    EXPECT_EQ(app_pglite_assets(exe()), std::nullopt);
    write_file(pglite(), "not a directory");
    EXPECT_EQ(app_pglite_assets(exe()), std::nullopt);
    // The file has to go first, because create_directories cannot put a directory where a regular
    // file stands.
    fs::remove(pglite());
    fs::create_directories(pglite());
    EXPECT_EQ(app_pglite_assets(exe()), pglite().string());
    EXPECT_EQ(app_pglite_assets(std::nullopt), std::nullopt);
    // The executable lies directly in the root, and there is no directory above that in which
    // resources could be found.
    EXPECT_EQ(app_pglite_assets(std::string("/orvane-desktop")), std::nullopt);
}

}  // namespace
}  // namespace orvane
