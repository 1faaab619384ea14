// Where downloads go: the suggested name made a plain file name in the
// Downloads folder, numbered rather than overwriting.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "shell/download_name.hpp"

namespace orvane::shell {
namespace {

struct NameCase {
    std::string_view suggested;
    std::string_view expected;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.suggested << '"'; }

class DownloadFileName : public testing::TestWithParam<NameCase> {};

TEST_P(DownloadFileName, IsAPlainVisibleNameInTheFolder) {
    EXPECT_EQ(download_file_name(GetParam().suggested), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Suggestions, DownloadFileName,
    testing::Values(NameCase{"report.pdf", "report.pdf"}, NameCase{"../../.ssh/authorized_keys", "authorized_keys"},
                    NameCase{"/etc/passwd", "passwd"}, NameCase{"..\\..\\boot.ini", "boot.ini"},
                    NameCase{"a\nb\tc\x7f.txt", "abc.txt"}, NameCase{".bashrc", "bashrc"},
                    NameCase{"  notes.md  ", "notes.md"}, NameCase{"", "download"}, NameCase{"..", "download"},
                    NameCase{"dir/", "download"}, NameCase{"\x01\x02", "download"},
                    NameCase{"Zürich €.csv", "Zürich €.csv"}));

TEST(DownloadFileName, CutsALongNameAtACharacterBoundaryAndKeepsItsExtension) {
    std::string long_name;
    for (int i = 0; i < 100; ++i) long_name += "é";  // two bytes each
    long_name = "x" + long_name + long_name + ".tar";  // odd length before the cut
    const std::string name = download_file_name(long_name);
    EXPECT_LE(name.size(), MAX_DOWNLOAD_NAME_BYTES);
    EXPECT_GE(name.size(), MAX_DOWNLOAD_NAME_BYTES - 1);
    EXPECT_TRUE(name.ends_with("é.tar")) << name;
    EXPECT_LE(numbered_file_name(name, MAX_DOWNLOAD_NUMBER).size(), 255u);
}

TEST(NumberedFileName, PutsTheNumberBeforeTheExtension) {
    EXPECT_EQ(numbered_file_name("report.pdf", 0), "report.pdf");
    EXPECT_EQ(numbered_file_name("report.pdf", 1), "report (1).pdf");
    EXPECT_EQ(numbered_file_name("archive.tar.gz", 12), "archive.tar (12).gz");
    EXPECT_EQ(numbered_file_name("README", 2), "README (2)");
    EXPECT_EQ(numbered_file_name("version 1.0 of the long notes", 3), "version 1.0 of the long notes (3)");
}

TEST(DownloadDestination, TakesTheFirstFreeNameAndNeverATakenOne) {
    std::set<std::string> taken{"/home/u/Downloads/report.pdf", "/home/u/Downloads/report (1).pdf"};
    const auto is_taken = [&](const std::string& path) { return taken.contains(path); };
    EXPECT_EQ(download_destination("/home/u/Downloads", "report.pdf", is_taken), "/home/u/Downloads/report (2).pdf");
    EXPECT_EQ(download_destination("/home/u/Downloads/", "../notes.txt", is_taken), "/home/u/Downloads/notes.txt");
}

TEST(DownloadDestination, FailsWithAReasonWhenItCannotChoose) {
    const auto everything_taken = [](const std::string&) { return true; };
    const auto full = download_destination("/d", "a.txt", everything_taken);
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error(), "every name for \"a.txt\" is taken in /d");
    const auto no_folder = download_destination("", "a.txt", [](const std::string&) { return false; });
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error(), "there is no Downloads folder");
    EXPECT_EQ(download_failed_text("a.txt", "disk full"), "Could not download \"a.txt\": disk full");
}

}  // namespace
}  // namespace orvane::shell
