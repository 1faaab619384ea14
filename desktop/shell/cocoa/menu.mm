#include "shell/cocoa/menu.hpp"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

namespace orvane::shell::cocoa {
namespace {

NSString* text(const std::string& value) { return [NSString stringWithUTF8String:value.c_str()]; }

// Adds an item sending `action` to the first responder (no target), or to
// `target` when given.
NSMenuItem* add_item(NSMenu* menu, NSString* title, SEL action, NSString* key,
                     NSEventModifierFlags modifiers = NSEventModifierFlagCommand, id target = nil) {
    NSMenuItem* item = [[[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key] autorelease];
    [item setKeyEquivalentModifierMask:modifiers];
    [menu addItem:item];
    [item setTarget:target];
    return item;
}

void add_separator(NSMenu* menu) { [menu addItem:[NSMenuItem separatorItem]]; }

// Adds a top-level menu titled `title` to the bar and returns it.
NSMenu* add_menu(NSMenu* bar, NSString* title) {
    NSMenu* menu = [[[NSMenu alloc] initWithTitle:title] autorelease];
    NSMenuItem* item = [[[NSMenuItem alloc] initWithTitle:title action:nullptr keyEquivalent:@""] autorelease];
    [bar addItem:item];
    [bar setSubmenu:menu forItem:item];
    return menu;
}

}  // namespace

void install_main_menu(const std::string& product_name) {
    NSString* name = text(product_name);
    NSMenu* bar = [[[NSMenu alloc] initWithTitle:@"Main Menu"] autorelease];

    NSMenu* application = add_menu(bar, name);
    add_item(application, [@"About " stringByAppendingString:name], @selector(orderFrontStandardAboutPanel:), @"", 0,
             NSApp);
    add_separator(application);
    NSMenu* services = [[[NSMenu alloc] initWithTitle:@"Services"] autorelease];
    [application setSubmenu:services forItem:add_item(application, @"Services", nullptr, @"", 0)];
    [NSApp setServicesMenu:services];
    add_separator(application);
    add_item(application, [@"Hide " stringByAppendingString:name], @selector(hide:), @"h", NSEventModifierFlagCommand,
             NSApp);
    add_item(application, @"Hide Others", @selector(hideOtherApplications:), @"h",
             NSEventModifierFlagCommand | NSEventModifierFlagOption, NSApp);
    add_separator(application);
    add_item(application, [@"Quit " stringByAppendingString:name], @selector(terminate:), @"q",
             NSEventModifierFlagCommand, NSApp);

    NSMenu* file = add_menu(bar, @"File");
    add_item(file, @"Close Window", @selector(performClose:), @"w");

    NSMenu* edit = add_menu(bar, @"Edit");
    add_item(edit, @"Undo", @selector(undo:), @"z");
    add_item(edit, @"Redo", @selector(redo:), @"Z", NSEventModifierFlagCommand | NSEventModifierFlagShift);
    add_separator(edit);
    add_item(edit, @"Cut", @selector(cut:), @"x");
    add_item(edit, @"Copy", @selector(copy:), @"c");
    add_item(edit, @"Paste", @selector(paste:), @"v");
    add_item(edit, @"Select All", @selector(selectAll:), @"a");

    NSMenu* view = add_menu(bar, @"View");
    // Handled by the backend's delegate, which AppKit's responder chain
    // reaches from the key window (a web view answers reload: itself).
    add_item(view, @"Reload", @selector(reloadPage:), @"r");
    add_separator(view);
    add_item(view, @"Toggle Full Screen", @selector(toggleFullScreen:), @"f",
             NSEventModifierFlagCommand | NSEventModifierFlagControl);

    NSMenu* window = add_menu(bar, @"Window");
    add_item(window, @"Minimize", @selector(performMiniaturize:), @"m");
    add_item(window, @"Zoom", @selector(performZoom:), @"", 0);
    [NSApp setWindowsMenu:window];

    [NSApp setHelpMenu:add_menu(bar, @"Help")];
    [NSApp setMainMenu:bar];
}

}  // namespace orvane::shell::cocoa
