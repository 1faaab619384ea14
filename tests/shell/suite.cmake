# The backend-neutral shell suite: the same files run against each backend
# through its driver (driver.hpp). The GTK build runs it from tests/shell/gtk;
# the GNUstep check compiles it into tests/mac with the Cocoa driver.
set(ORVANE_SHELL_SUITE_DIR ${CMAKE_CURRENT_LIST_DIR})
# Needs no display: the shell core (task queue, window list, page origin,
# where downloads are saved, when a crashed page reloads, where a page may
# navigate), the nonce step and the URL parser.
set(ORVANE_SHELL_UNIT_SUITE
  ${CMAKE_CURRENT_LIST_DIR}/close_questions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crash_reload_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_name_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gesture_gate_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation_policy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_limits_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_core_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/style_nonce_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_test.cpp)
# Real windows: run events, the menu's keys, posted tasks, window labels and
# visibility, the builder, the origin's answers as a web view receives them.
set(ORVANE_SHELL_GUI_SUITE
  ${CMAKE_CURRENT_LIST_DIR}/builder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/served_pages_test.cpp)
# Needs a display that cannot be opened.
set(ORVANE_SHELL_NO_DISPLAY_SUITE ${CMAKE_CURRENT_LIST_DIR}/no_display_test.cpp)
