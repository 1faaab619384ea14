# The system libraries the build uses, found once here as imported targets
# that every target links by name:
#   orvane::webview   GTK 3 and WebKitGTK 4.1 (GLib comes with them)
#   orvane::pixbuf    gdk-pixbuf, for the tests that read the icons
#   orvane::xtest     X11 and its XTest extension, for the startup benchmark
# They are looked for only where something uses them: the GTK backend of the
# GUI build, and the benchmarks. The Cocoa backend needs none of them.
#   orvane_find_dependencies()
function(orvane_find_dependencies)
  if(NOT ORVANE_BUILD_GUI OR NOT ORVANE_SHELL_BACKEND STREQUAL "gtk")
    return()
  endif()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ORVANE_WEBVIEW REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0 webkit2gtk-4.1 glib-2.0)
  pkg_check_modules(ORVANE_PIXBUF REQUIRED IMPORTED_TARGET GLOBAL gdk-pixbuf-2.0)
  add_library(orvane::webview ALIAS PkgConfig::ORVANE_WEBVIEW)
  add_library(orvane::pixbuf ALIAS PkgConfig::ORVANE_PIXBUF)
  if(ORVANE_BUILD_BENCH)
    pkg_check_modules(ORVANE_XTEST REQUIRED IMPORTED_TARGET GLOBAL x11 xtst)
    add_library(orvane::xtest ALIAS PkgConfig::ORVANE_XTEST)
  endif()
endfunction()
