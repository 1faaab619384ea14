// The context menu's items that open an address follow the navigation
// policy (navigation_policy.hpp) as the user's own request: "Open Link" as
// a click on the link does (the viewer's origin in the window, another site
// in the user's browser), "Open Link in New Window" and the other "in New
// Window" items as a target=_blank click does. An item the policy would
// send nowhere is not in the menu.
#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Connects the rule to a view that follows the navigation policy; the view's
// NavigationHost (navigation_host) gives the window's home. Main thread.
void follow_policy_in_context_menu(WebKitWebView* view);

}  // namespace orvane::shell::gtk
