// An NSString's text as UTF-8, whatever the string holds.
#pragma once

#import <Foundation/Foundation.h>

#include <string>

namespace orvane::shell::cocoa {

// `value` as UTF-8: "" for nil, and U+FFFD for each UTF-16 surrogate that
// has no partner (a script can put one in a name; -UTF8String then answers
// NULL). A NUL in the string is kept.
std::string utf8(NSString* value);

}  // namespace orvane::shell::cocoa
