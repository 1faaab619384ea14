// The standard menu bar: items, key equivalents and their actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocoa_support.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

constexpr NSEventModifierFlags CMD = NSEventModifierFlagCommand;
constexpr NSEventModifierFlags KEY_MODIFIERS =
    NSEventModifierFlagCommand | NSEventModifierFlagShift | NSEventModifierFlagOption | NSEventModifierFlagControl;

struct Item {
    std::string title;  // "-" for a separator
    const char* action = nullptr;
    std::string key;
    NSEventModifierFlags modifiers = 0;
    bool to_application = false;  // sent to NSApp rather than the first responder
};

const Item SEPARATOR{"-", nullptr, "", 0, false};

std::vector<Item> items_of(NSMenu* menu) {
    std::vector<Item> items;
    for (NSMenuItem* item in [menu itemArray]) {
        if ([item isSeparatorItem]) {
            items.push_back(SEPARATOR);
            continue;
        }
        // (An item with a submenu has AppKit's own action.)
        const bool acts = [item action] != nullptr && ![item hasSubmenu];
        items.push_back({[[item title] UTF8String],
                         acts ? sel_getName([item action]) : nullptr,
                         [[item keyEquivalent] UTF8String],
                         [[item keyEquivalent] length] != 0 ? [item keyEquivalentModifierMask] & KEY_MODIFIERS : 0,
                         [item target] == NSApp});
    }
    return items;
}

std::string describe(const Item& item) {
    return item.title + " | " + (item.action != nullptr ? item.action : "none") + " | " + item.key + " | " +
           std::to_string(item.modifiers) + (item.to_application ? " | app" : "");
}

std::vector<std::string> describe(const std::vector<Item>& items) {
    std::vector<std::string> lines;
    for (const Item& item : items) lines.push_back(describe(item));
    return lines;
}

TEST(MenuBar, HasTheStandardMenusItemsAndKeyEquivalents) {
    @autoreleasepool {
        auto app = Builder().build(fixture_config());
        ASSERT_TRUE(app) << app.error();
        EXPECT_EQ([NSApp activationPolicy], NSApplicationActivationPolicyRegular);

        NSMenu* bar = [NSApp mainMenu];
        ASSERT_NE(bar, nil);
        std::vector<std::string> titles;
        for (NSMenuItem* item in [bar itemArray]) titles.emplace_back([[[item submenu] title] UTF8String]);
        EXPECT_EQ(titles, (std::vector<std::string>{"OrvaneShellTest", "File", "Edit", "View", "Window", "Help"}));

        const NSEventModifierFlags shift = NSEventModifierFlagShift;
        const NSEventModifierFlags option = NSEventModifierFlagOption;
        const NSEventModifierFlags control = NSEventModifierFlagControl;
        const std::vector<std::vector<Item>> expected = {
            {{"About OrvaneShellTest", "orderFrontStandardAboutPanel:", "", 0, true},
             SEPARATOR,
             {"Services", nullptr, "", 0, false},
             SEPARATOR,
             {"Hide OrvaneShellTest", "hide:", "h", CMD, true},
             {"Hide Others", "hideOtherApplications:", "h", CMD | option, true},
             SEPARATOR,
             {"Quit OrvaneShellTest", "terminate:", "q", CMD, true}},
            {{"Close Window", "performClose:", "w", CMD, false}},
            {{"Undo", "undo:", "z", CMD, false},
             {"Redo", "redo:", "Z", CMD | shift, false},
             SEPARATOR,
             {"Cut", "cut:", "x", CMD, false},
             {"Copy", "copy:", "c", CMD, false},
             {"Paste", "paste:", "v", CMD, false},
             {"Select All", "selectAll:", "a", CMD, false}},
            {{"Reload", "reloadPage:", "r", CMD, false},
             SEPARATOR,
             {"Toggle Full Screen", "toggleFullScreen:", "f", CMD | control, false}},
            {{"Minimize", "performMiniaturize:", "m", CMD, false}, {"Zoom", "performZoom:", "", 0, false}},
            {},
        };
        ASSERT_EQ([bar numberOfItems], static_cast<NSInteger>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            NSMenu* menu = [[bar itemAtIndex:static_cast<NSInteger>(i)] submenu];
            EXPECT_EQ(describe(items_of(menu)), describe(expected[i])) << titles[i];
        }

        // The menus AppKit fills in itself.
        NSMenu* application = [[bar itemAtIndex:0] submenu];
        EXPECT_EQ([NSApp servicesMenu], [[application itemWithTitle:@"Services"] submenu]);
        EXPECT_NE([NSApp servicesMenu], nil);
        EXPECT_EQ([NSApp windowsMenu], [[bar itemAtIndex:4] submenu]);
        EXPECT_EQ([NSApp helpMenu], [[bar itemAtIndex:5] submenu]);
    }
}

}  // namespace
}  // namespace orvane::shell
