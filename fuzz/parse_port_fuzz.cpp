// parse_port against a plain reading of its rule: an optional single '+',
// then one or more ASCII digits and nothing else, leading zeros allowed, at
// most 65535 in value. Anything else is no port.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "check.hpp"
#include "viewer/rules/port_text.hpp"

namespace {

std::optional<std::uint16_t> reference_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;

    // Without its leading zeros the number compares as text: fewer digits
    // than "65535", or as many and not above it in order, is in range.
    constexpr std::string_view largest = "65535";
    const std::size_t first = text.find_first_not_of('0');
    const std::string_view digits = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) return std::nullopt;

    std::uint16_t value = 0;
    for (char digit : digits) value = static_cast<std::uint16_t>(value * 10 + (digit - '0'));
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orvane::fuzz::check(orvane::parse_port(text) == reference_port(text), "parse_port agrees with the reference");
    return 0;
}
