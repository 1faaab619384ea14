// The Debian package: its name, control fields and files, the desktop entry
// and AppStream metadata as the validators see them, lintian, and apt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "app_harness.hpp"
#include "package_support.hpp"
#include "test_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test_support::command_output;

// Strips newlines and spaces from the end only, so a command's "amd64\n" becomes "amd64" and can
// go into a file name or a comparison.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Asked for a single field, dpkg-deb prints its value without the name; a field the package lacks
// comes out as "".
std::string control_field(const fs::path& package, const std::string& field) {
    return trimmed(command_output("dpkg-deb -f '" + package.string() + "' " + field));
}

// GoogleTest builds a new fixture for each test, so each one unpacks its own copy and can't
// disturb another's files.
class Package : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on one package
    // and a filled root_.
    void SetUp() override {
        ASSERT_FALSE(package_.empty()) << "no single package in the setup's folder";
        ASSERT_TRUE(test_support::extract_package(package_, root_));
    }

    const fs::path package_ = test_support::built_package();
    const std::string version_ = test_support::manifest_field("version");
    const std::string id_ = test_support::manifest_field("identifier");
    test_support::ScratchDir scratch_;
    // Must stay below scratch_: members are initialised in the order they are declared, and this
    // path is built from that one.
    const fs::path root_ = scratch_ / "root";
};

TEST_F(Package, IsNamedAndDescribedAfterTheManifest) {
    // The architecture is that of the machine running the test, so the package has to be built for
    // the same one.
    const std::string arch = trimmed(command_output("dpkg --print-architecture"));
    EXPECT_EQ(package_.filename(), "orvane-desktop_" + version_ + "_" + arch + ".deb");
    EXPECT_EQ(control_field(package_, "Package"), "orvane-desktop");
    EXPECT_EQ(control_field(package_, "Version"), version_);
    EXPECT_EQ(control_field(package_, "Architecture"), arch);
    // The manifest's authors, with an address as Debian wants.
    EXPECT_TRUE(std::regex_match(control_field(package_, "Maintainer"), std::regex("Orvane <[^ @<>]+@[^ @<>]+>")))
        << control_field(package_, "Maintainer");

    // Dependencies come from the binary's libraries; the viewer is stopped
    // through /bin/kill. No runtime or tool comes with it.
    const std::string depends = control_field(package_, "Depends");
    // The " (" demands a version bound and ends the name: "libc6 (>= 2.34)" would match,
    // "libc6-dev (" would not. procps may come without a bound.
    for (const char* needed : {"libc6 (", "libgtk-3-0 (", "libwebkit2gtk-4.1-0 (", "libglib2.0-0 (", "procps"}) {
        EXPECT_NE(depends.find(needed), std::string::npos) << needed << " not in " << depends;
    }
    // Searches for the bare substring, so nodejs or libnode would fail as well.
    EXPECT_EQ(depends.find("node"), std::string::npos) << depends;
}

TEST_F(Package, HoldsTheAppItsEntryIconsAndMetadataOnly) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        // Paths are made relative to root_ and given a leading slash, so they read as they would
        // once installed. Directories are left out, and comparing whole sets makes an extra file
        // fail just as a missing one does.
        if (!entry.is_directory()) files.insert("/" + fs::relative(entry.path(), root_).string());
    }
    const std::string icons = "/usr/share/icons/hicolor/";
    EXPECT_EQ(files, (std::set<std::string>{
                         "/usr/bin/orvane-desktop",
                         "/usr/share/applications/" + id_ + ".desktop",
                         "/usr/share/metainfo/" + id_ + ".metainfo.xml",
                         icons + "32x32/apps/" + id_ + ".png",
                         icons + "128x128/apps/" + id_ + ".png",
                         icons + "256x256/apps/" + id_ + ".png",
                         icons + "scalable/apps/" + id_ + ".svg",
                         "/usr/share/doc/orvane-desktop/copyright",
                         "/usr/share/doc/orvane-desktop/changelog.gz",
                         "/usr/share/man/man1/orvane-desktop.1.gz",
                     }));
    EXPECT_EQ(fs::status(root_ / "usr/bin/orvane-desktop").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);

    // Each icon is the app's own at its size.
    const struct {
        // The 256x256 icon comes from the 128x128@2x source, since 128 pixels at double scale are
        // 256.
        std::string installed, source;
    } icon_files[] = {
        {"32x32/apps/" + id_ + ".png", "desktop/icons/32x32.png"},
        {"128x128/apps/" + id_ + ".png", "desktop/icons/128x128.png"},
        {"256x256/apps/" + id_ + ".png", "desktop/icons/128x128@2x.png"},
        {"scalable/apps/" + id_ + ".svg", "src/icon.svg"},
    };
    for (const auto& icon : icon_files) {
        EXPECT_EQ(test_support::read_file(root_ / ("usr/share/icons/hicolor/" + icon.installed)),
                  test_support::read_file(fs::path(ORVANE_SOURCE_DIR) / icon.source))
            << icon.installed;
    }
    // The changelog names this version.
    EXPECT_NE(command_output("zcat '" + (root_ / "usr/share/doc/orvane-desktop/changelog.gz").string() + "'")
                  .find("orvane-desktop (" + version_ + ")"),
              std::string::npos);
}

// (The app started from the entry's command: package_app_test.cpp.)
TEST_F(Package, DesktopEntryValidatesAndNamesTheInstalledApp) {
    const fs::path entry = root_ / ("usr/share/applications/" + id_ + ".desktop");
    // The echo puts the exit status into the compared text. As the validator's messages are
    // captured too, even a warning that leaves the status at 0 fails the test.
    EXPECT_EQ(command_output("desktop-file-validate '" + entry.string() + "' 2>&1; echo \"status=$?\""), "status=0\n");
    const auto keys = test_support::desktop_entry_keys(entry);
    const std::pair<std::string, std::string> expected[] = {
        {"Type", "Application"},      {"Name", "Orvane"},
        {"Exec", "orvane-desktop"},   {"Icon", id_},
        {"Terminal", "false"},        {"Categories", "Development;"},
        {"StartupWMClass", "Orvane"},  // the class of the app's windows (checked on a real one too)
    };
    for (const auto& [key, value] : expected) {
        // The placeholder lets a missing key show up as a plain mismatch, where at() would throw
        // and end the loop early.
        EXPECT_EQ(keys.contains(key) ? keys.at(key) : "(missing)", value) << key;
    }
    EXPECT_TRUE(fs::exists(root_ / "usr/bin" / keys.at("Exec")));
}

TEST_F(Package, MetadataValidatesAndCarriesTheRelease) {
    const fs::path metainfo = root_ / ("usr/share/metainfo/" + id_ + ".metainfo.xml");
    // Only the exit status counts here, the messages being discarded. The second run, streamed
    // into the assertion, happens only on failure, to show what the validator said.
    EXPECT_EQ(command_output("appstreamcli validate --no-net --pedantic '" + metainfo.string() +
                             "' >/dev/null 2>&1; echo \"status=$?\""),
              "status=0\n")
        << command_output("appstreamcli validate --no-net --pedantic '" + metainfo.string() + "' 2>&1");
    const std::string text = test_support::read_file(metainfo).value_or("");
    // The plain literals are wrapped in std::string because the braced list needs a single element
    // type, and the concatenated items are already strings.
    for (const std::string& part : {"<id>" + id_ + "</id>", std::string("<name>Orvane</name>"),
                                    std::string("<developer_name>Orvane</developer_name>"),
                                    "<launchable type=\"desktop-id\">" + id_ + ".desktop</launchable>",
                                    std::string("<metadata_license>CC0-1.0</metadata_license>")}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    // The version's dots are escaped so that they match only dots: 1.2.3 becomes 1\.2\.3. The date
    // is checked for its digit pattern, not against a particular day.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("<release version=\"" + std::regex_replace(version_, std::regex("\\."), "\\.") +
                         "\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"/>")))
        << text;
}

TEST_F(Package, LintianFindsNoErrors) {
    // lintian exits with a failure for errors only, so warnings pass. The status line comes last,
    // after however many findings were printed.
    const std::string output =
        command_output("lintian --fail-on error '" + package_.string() + "' 2>/dev/null; echo \"status=$?\"");
    EXPECT_TRUE(output.ends_with("status=0\n")) << output;
    EXPECT_EQ(output.find("E: "), std::string::npos) << output;
    std::cout << output;  // the warnings, for the log
}

// apt's answer for this machine as it would be without the package: a copy
// installed here already (any version) is left out of the dpkg status apt
// reads, so the test sees a fresh install wherever it runs.
TEST_F(Package, AptCanInstallItHere) {
    // The /f suffix asks for the full path, and apt-config answers with a shell assignment such as
    // STATUS='/var/lib/dpkg/status'.
    const std::string where = trimmed(command_output("apt-config shell STATUS Dir::State::status/f"));
    ASSERT_TRUE(where.starts_with("STATUS='") && where.ends_with("'")) << where;
    // Drops the 8 characters of STATUS=' and the closing quote: an answer of 29 characters leaves
    // a path of 20.
    const fs::path system_status = where.substr(8, where.size() - 9);
    const std::string status = test_support::read_file(system_status).value_or("");
    ASSERT_FALSE(status.empty()) << system_status;
    std::string without;
    for (std::size_t at = 0; at < status.size();) {
        // Stanzas end at a blank line. For the last one find gives npos, which min turns into the
        // end of the text; at then passes the size and the loop stops.
        const std::size_t end = std::min(status.find("\n\n", at), status.size());
        const std::string stanza = status.substr(at, end - at);
        // The added newlines let the search match a whole line even at either end of the stanza,
        // and keep a longer name such as orvane-desktop-extra from counting as ours.
        const bool ours = ("\n" + stanza + "\n").find("\nPackage: orvane-desktop\n") != std::string::npos;
        if (!stanza.empty() && !ours) without += stanza + "\n\n";
        at = end + 2;
        while (at < status.size() && status[at] == '\n') ++at;
    }
    // Confirms the filter worked before apt relies on it. Only a leading newline is added, as each
    // kept stanza already ends with a blank line.
    ASSERT_EQ(("\n" + without).find("\nPackage: orvane-desktop\n"), std::string::npos);
    test_support::write_file(scratch_ / "status", without);

    // Simulating changes nothing on the machine, while apt still has to resolve the package's
    // dependencies, here against the filtered status file.
    const std::string output =
        command_output("apt-get install --simulate --no-install-recommends -o Dir::State::status='" +
                       (scratch_ / "status").string() + "' '" + package_.string() + "' 2>&1; echo \"status=$?\"");
    EXPECT_TRUE(output.ends_with("status=0\n")) << output;
    // The parenthesis is left open because apt prints more after the version.
    EXPECT_NE(output.find("Inst orvane-desktop (" + version_), std::string::npos) << output;
}

}  // namespace
}  // namespace orvane
