/*
 * Checks how a path is classed when symbolic links are followed, using a scratch directory with
 * one entry of each kind.
 */
#include "sys/file_status.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace orvane {
namespace {

TEST(FileStatus, TellsWhatAPathNamesFollowingLinks) {
    const test_support::ScratchDir scratch;
    test_support::write_file(scratch / "file", "x");
    std::filesystem::create_directory(scratch / "directory");
    std::filesystem::create_symlink(scratch / "file", scratch / "link-to-file");
    std::filesystem::create_symlink(scratch / "directory", scratch / "link-to-directory");
    // The link exists but its target is never made, so Unavailable here shows that the target is
    // classed and not the link.
    std::filesystem::create_symlink(scratch / "missing", scratch / "dangling");
    // A path that goes on below a regular file cannot be resolved and counts as Unavailable too;
    // /dev/null, a character device, is neither file nor directory.
    const struct {
        std::string path;
        sys::FileType type;
    } cases[] = {
        {scratch / "file", sys::FileType::Regular},
        {scratch / "directory", sys::FileType::Directory},
        {scratch / "link-to-file", sys::FileType::Regular},
        {scratch / "link-to-directory", sys::FileType::Directory},
        {scratch / "dangling", sys::FileType::Unavailable},
        {scratch / "missing", sys::FileType::Unavailable},
        {scratch / "file" / "below-a-file", sys::FileType::Unavailable},
        {"/dev/null", sys::FileType::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::file_type(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace orvane
