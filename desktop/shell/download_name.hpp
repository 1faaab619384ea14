// Where a download is saved, the same for every backend: the name the page or
// the server suggests, reduced to a plain file name, in the user's Downloads
// folder, numbered when that name is taken so that nothing is overwritten.
// Text alone, with the check for a taken name supplied by the caller: callable
// from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::shell {

// The longest file name download_file_name gives, in bytes: room is left for
// a number up to MAX_DOWNLOAD_NUMBER within the 255 bytes a file name may have.
inline constexpr std::size_t MAX_DOWNLOAD_NAME_BYTES = 240;
inline constexpr unsigned MAX_DOWNLOAD_NUMBER = 9999;
inline constexpr std::string_view FALLBACK_DOWNLOAD_NAME = "download";

// The last path component of `suggested`, taken as UTF-8: with the control,
// bidirectional and invisible format characters dropped (the C0 and C1
// controls and DEL, U+061C, U+200B, U+200E, U+200F, U+2028-U+202E,
// U+2060-U+2064, U+2066-U+2069, U+FEFF), each ill-formed sequence replaced
// by U+FFFD (so the name is valid UTF-8, and what was there still shows),
// spaces trimmed and leading dots removed (a download is never a hidden
// file), cut to MAX_DOWNLOAD_NAME_BYTES at a character boundary with its
// extension kept; FALLBACK_DOWNLOAD_NAME when nothing is left.
std::string download_file_name(std::string_view suggested);

// The n-th candidate for a file name: `name` itself for 0, then "report (1).pdf",
// "report (2).pdf" and so on; a name without extension gets the number at its end.
std::string numbered_file_name(std::string_view name, unsigned n);

// folder + "/" + the first candidate for download_file_name(suggested) that
// `taken` says is free. Fails with a message when there is no folder or every
// number up to MAX_DOWNLOAD_NUMBER is taken.
std::expected<std::string, std::string> download_destination(std::string_view folder, std::string_view suggested,
                                                             const std::function<bool(const std::string& path)>& taken);

// What the user is told when a download could not be saved.
std::string download_failed_text(std::string_view file_name, std::string_view reason);

}  // namespace orvane::shell
