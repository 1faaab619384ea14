/*
 * Forms the probe's request and searches the raw answer bytes for the marker, without parsing
 * status line or headers.
 */
#include "viewer/rules/probe_text.hpp"

#include <algorithm>

namespace orvane {
namespace {

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string probe_request(std::uint16_t port) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
}

bool answer_has_marker(std::span<const char> answer) {
    // Only the received side is folded, so LOCAL_ONLY_MARKER must stay in lower case to match.
    const auto found = std::search(answer.begin(), answer.end(), LOCAL_ONLY_MARKER.begin(), LOCAL_ONLY_MARKER.end(),
                                   [](char got, char want) { return fold_ascii(got) == want; });
    return found != answer.end();
}

}  // namespace orvane
