// Everything the declaration table covers, for the test that dumps what clang
// reads of it.
#import <AppKit/AppKit.h>
#import <CoreServices/CoreServices.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include "shell/cocoa/appkit_14.hpp"
#include "shell/cocoa/foundation_14.hpp"
