#pragma once

#include <expected>
#include <string>

namespace orvane {

// Parses an absolute URL; returns its normal form ("http://h:1" gains its
// root path "/") or the parser's description of what is wrong.
std::expected<std::string, std::string> parse_url(const std::string& text);

}  // namespace orvane
