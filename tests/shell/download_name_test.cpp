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

// The suggestion with every byte outside printable ASCII as \xNN, so that
// a failure's report neither moves a terminal's cursor nor reorders itself.
void PrintTo(const NameCase& c, std::ostream* out) {
    static constexpr char digits[] = "0123456789abcdef";
    *out << '"';
    for (const char ch : c.suggested) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7f) {
            *out << ch;
        } else {
            *out << "\\x" << digits[byte >> 4] << digits[byte & 0xf];
        }
    }
    *out << '"';
}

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
                    NameCase{"Zürich €.csv", "Zürich €.csv"},
                    // The C0 controls up to 0x1f, the terminal's escape (0x1b) among them.
                    NameCase{"\x1b[31mred\x1b[0m.txt", "[31mred[0m.txt"}, NameCase{"a\x0f\x10\x11\x1e\x1fz", "az"},
                    // The C1 controls (U+0080-U+009F, here the terminal's CSI), not the characters around them.
                    NameCase{"\xc2\x80x\xc2\x9b[31my\xc2\x9f\xc2\xa0z", "x[31my\u00a0z"},
                    // Bidirectional controls, which reorder what is shown.
                    NameCase{"invoice\u202efdp.app", "invoicefdp.app"}, NameCase{"a\u2066b\u2069.txt", "ab.txt"},
                    NameCase{"\u202a\u202b\u202c\u202d\u2067\u2068\u200e\u200f\u061cnotes.md", "notes.md"},
                    // Invisible characters, and line breaks in Unicode's own form.
                    NameCase{"re\u200bpo\u2060rt\u2064\ufeff\u2028\u2029.pdf", "report.pdf"},
                    // The joiners that scripts and emoji spell with stay.
                    NameCase{"\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645 \U0001f469\u200d\U0001f4bb.txt",
                             "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645 \U0001f469\u200d\U0001f4bb.txt"},
                    // Ill-formed UTF-8: one U+FFFD for each maximal ill-formed start.
                    NameCase{"a\xffz.txt", "a\ufffdz.txt"},
                    NameCase{"\xc0\xafpath", "\ufffd\ufffdpath"},                // an overlong "/"
                    NameCase{"\xed\xa0\x80x", "\ufffd\ufffd\ufffdx"},            // a surrogate
                    NameCase{"\xf4\x90\x80\x80x", "\ufffd\ufffd\ufffd\ufffdx"},  // past U+10FFFF
                    NameCase{"cut\xe2\x82", "cut\ufffd"}, NameCase{"\xe2\x82z", "\ufffdz"}));

TEST(DownloadFileName, CutsALongNameAtACharacterBoundaryAndKeepsItsExtension) {
    std::string long_name;
    for (int i = 0; i < 100; ++i) long_name += "é";    // two bytes each
    long_name = "x" + long_name + long_name + ".tar";  // odd length before the cut
    const std::string name = download_file_name(long_name);
    EXPECT_LE(name.size(), 240u);
    EXPECT_GE(name.size(), 239u);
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
