// Imports Foundation alone, unless WITH_APPKIT, and uses an AppKit constant,
// as ending_signals.mm once did: import_check.cmake compiles it both ways.
#import <Foundation/Foundation.h>
#ifdef WITH_APPKIT
#import <AppKit/AppKit.h>
#endif

NSString* modal_mode() { return NSModalPanelRunLoopMode; }
