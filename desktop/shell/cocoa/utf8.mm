#include "shell/cocoa/utf8.hpp"

#import <Foundation/Foundation.h>

#include <vector>

namespace orvane::shell::cocoa {
namespace {

void append(std::string& out, char32_t code) {
    const auto byte = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

bool is_high(unichar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unichar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string utf8(NSString* value) {
    const NSUInteger length = [value length];
    if (length == 0) return {};
    std::vector<unichar> units(length);
    [value getCharacters:units.data() range:NSMakeRange(0, length)];
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unichar unit = units[i];
        if (is_high(unit) && i + 1 < units.size() && is_low(units[i + 1])) {
            append(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
            ++i;
        } else if (is_high(unit) || is_low(unit)) {
            append(out, 0xFFFD);
        } else {
            append(out, unit);
        }
    }
    return out;
}

}  // namespace orvane::shell::cocoa
