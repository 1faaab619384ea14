// The page set and configuration the GUI tests build their apps from.
#pragma once

#include <string>

#include "shell/shell.hpp"

namespace orvane::test_support {

inline constexpr int ICON_WIDTH = 3;  // of the fixture's icon.png
inline const std::string POLICY =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src http://127.0.0.1:*";

// index.html, styled.html (two nonce'd style elements, plus inline style
// without the nonce), plain.html (the same inline style, no placeholder) and
// icon.png, served under POLICY.
shell::Config fixture_config();

// Options for a window titled by its label; the other fields keep their
// defaults.
shell::WindowOptions window_options(const char* label, shell::WindowUrl url);

// The fixture's icon.png as a data: URL.
std::string icon_data_url();

}  // namespace orvane::test_support
