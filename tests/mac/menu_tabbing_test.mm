// The order of the menu bar's making, as the GNUstep stand-in records it:
// window tabbing is off before the menus are in place.
#include <gtest/gtest.h>

#include "app_kit_stand_in.h"
#include "cocoa_support.hpp"

namespace orvane::shell {
namespace {

using namespace test_support;

TEST(MenuBar, AutomaticWindowTabbingIsOffBeforeTheMenusAreBuilt) {
    @autoreleasepool {
        auto app = Builder().build(fixture_config());
        ASSERT_TRUE(app) << app.error();
        // Allowed, AppKit would add its tab items to the View and Window
        // menus as it fills them.
        EXPECT_FALSE([NSWindow allowsAutomaticWindowTabbing]);
        EXPECT_FALSE([NSWindow standInTabbingSetWithMenuInPlace]);
    }
}

}  // namespace
}  // namespace orvane::shell
