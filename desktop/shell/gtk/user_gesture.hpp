// The user's gestures in a view (gesture_gate.hpp): each press of a button or
// a key, or touch, that reaches the view lets one window open outside.
#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Starts counting the user's gestures in the view. Main thread.
void watch_user_gestures(WebKitWebView* view);

// Whether a window the page asks for with a user gesture may open outside:
// the first for the latest gesture, never another one for it.
bool take_user_gesture(WebKitWebView* view);

}  // namespace orvane::shell::gtk
