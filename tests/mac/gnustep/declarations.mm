// Everything the declaration table covers, for the test that dumps what clang
// reads of it (apple_compat.h comes in ahead of this file).
#import <WebKit/WebKit.h>
