// Downloads of every web view: saved into the user's Downloads folder under
// the suggested name (download_destination: a plain file name, numbered
// rather than overwriting), and a download that cannot be saved is told to
// the user in a message dialog attached to its window.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvane::shell::gtk {

// Takes over the downloads of the shell's web context (web_context), on which every
// view of the shell lives. Main thread, once the toolkit is up; later calls
// change nothing.
void handle_downloads();

// The user's Downloads folder: GLib's (XDG_DOWNLOAD_DIR of user-dirs.dirs),
// else "Downloads" in the home folder, where the desktop's own tools would
// make it.
std::string downloads_folder();

// Makes `folder` if it is missing and creates the file a download of
// `suggested` is saved to, empty, so that the name is this download's alone
// from now on; its path, or why there is none.
std::expected<std::string, std::string> reserve_download_file(const std::string& folder, std::string_view suggested);

}  // namespace orvane::shell::gtk
