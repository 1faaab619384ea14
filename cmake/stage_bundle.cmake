# Lays out the app bundle from the manifest (run in script mode).
#   cmake -DSOURCE_DIR=<repo> -DBUNDLE=<out>/Orvane.app -DBINARIES=<dir>
#         -DDESKTOP=<orvane-desktop> [-DGUARD=<orvane-guard>] -DLAUNCHER=<orvane-cli>
#         -DRUNTIME=<node> -DLINK_RUNTIME=ON|OFF
#         -DCLI_DIST=<the tool's built folder> -DPGLITE_DIR=<its database assets>
#         -P stage_bundle.cmake
#   cmake -DSOURCE_DIR=<repo> -DPREVIEW=ON -P stage_bundle.cmake
#
# PREVIEW writes nothing: it prints the Info.plist the bundle would carry,
# then one line "Contents/MacOS: <main executable> <packed executable>...",
# for what reads the bundle's identity before (or without) staging it
# (scripts/package-macos).
#
# The app's orphan guard goes beside the app in Contents/MacOS: GUARD, or
# else the orvane-guard the build put beside DESKTOP (the app's target builds
# it); staging stops when there is none.
#
# The two packed executables are put into BINARIES first (the launcher
# copied, the runtime linked or copied), and the bundle takes them from there
# under the last path component the manifest gives them. Developer builds use
# a folder of their own build tree; the macOS packaging fills desktop/binaries/.
# CLI_DIST is copied whole as the folder of the tool's entry file and
# PGLITE_DIR as the assets folder, where desktop/bundle/layout.h (read below)
# puts them: Contents/Resources/cli-runtime/dist/ and Contents/Resources/pglite/.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR OR "${SOURCE_DIR}" STREQUAL "")
  message(FATAL_ERROR "stage_bundle: SOURCE_DIR is not set")
endif()
if(NOT PREVIEW)
  foreach(setting BUNDLE BINARIES DESKTOP LAUNCHER RUNTIME CLI_DIST PGLITE_DIR)
    if(NOT DEFINED ${setting} OR "${${setting}}" STREQUAL "")
      message(FATAL_ERROR "stage_bundle: ${setting} is not set")
    endif()
  endforeach()
  if(NOT EXISTS "${CLI_DIST}/index.js" OR IS_DIRECTORY "${CLI_DIST}/index.js")
    message(FATAL_ERROR "stage_bundle: ${CLI_DIST} holds no index.js")
  endif()
  if(NOT IS_DIRECTORY "${PGLITE_DIR}")
    message(FATAL_ERROR "stage_bundle: ${PGLITE_DIR} is not a folder")
  endif()
endif()

set(desktop_dir ${SOURCE_DIR}/desktop)

# Where the runtime, the entry file and the assets lie, as the launcher and
# the app find them: RUNTIME_NAME, ENTRY_DIR (the entry file's folder) and
# ASSETS_DIR, relative to Contents/MacOS and Contents.
file(STRINGS ${desktop_dir}/bundle/layout.h layout REGEX "^#define ORVANE_BUNDLE_[A-Z]+ \"[^\"]*\"$")
foreach(piece RUNTIME GUARD ENTRY ASSETS)
  set(value)
  foreach(line IN LISTS layout)
    if(line MATCHES "^#define ORVANE_BUNDLE_${piece} \"([^\"]*)\"$")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(value STREQUAL "")
    message(FATAL_ERROR "stage_bundle: bundle/layout.h defines no ORVANE_BUNDLE_${piece}")
  endif()
  set(layout_${piece} "${value}")
endforeach()
set(RUNTIME_NAME ${layout_RUNTIME})
set(GUARD_NAME ${layout_GUARD})
if(NOT PREVIEW)
  if(NOT DEFINED GUARD OR "${GUARD}" STREQUAL "")
    get_filename_component(desktop_build_dir ${DESKTOP} DIRECTORY)
    set(GUARD ${desktop_build_dir}/${GUARD_NAME})
  endif()
  # Without its guard the app would leave its viewer running on macOS when
  # it is killed outright: a bundle never goes without it.
  if(NOT EXISTS "${GUARD}" OR IS_DIRECTORY "${GUARD}")
    message(FATAL_ERROR "stage_bundle: no orphan guard at ${GUARD} (GUARD, or ${GUARD_NAME} beside DESKTOP)")
  endif()
endif()
get_filename_component(ENTRY_DIR ${layout_ENTRY} DIRECTORY)
set(ASSETS_DIR ${layout_ASSETS})
file(READ ${desktop_dir}/manifest.json manifest)
foreach(field productName version identifier packageName minimumSystemVersion)
  string(JSON value GET "${manifest}" ${field})
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" name "${field}")
  string(TOUPPER "${name}" name)
  set(${name} "${value}")
endforeach()

string(JSON count LENGTH "${manifest}" externalBin)
math(EXPR last "${count} - 1")
set(packed_names)
foreach(i RANGE ${last})
  string(JSON packed GET "${manifest}" externalBin ${i})
  get_filename_component(name ${packed} NAME)
  list(APPEND packed_names ${name})
endforeach()
if(NOT RUNTIME_NAME IN_LIST packed_names)
  message(FATAL_ERROR "stage_bundle: the manifest packs no ${RUNTIME_NAME}, the runtime bundle/layout.h names")
endif()

if(PREVIEW)
  file(READ ${desktop_dir}/Info.plist.in info_plist)
  string(CONFIGURE "${info_plist}" info_plist @ONLY)
  string(JOIN " " executables ${PACKAGE_NAME} ${GUARD_NAME} ${packed_names})
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${info_plist}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "Contents/MacOS: ${executables}")
  return()
endif()

# The packed executables.
file(MAKE_DIRECTORY ${BINARIES})
file(REMOVE ${BINARIES}/orvane-cli ${BINARIES}/${RUNTIME_NAME})
file(COPY_FILE ${LAUNCHER} ${BINARIES}/orvane-cli)
if(LINK_RUNTIME)
  file(CREATE_LINK ${RUNTIME} ${BINARIES}/${RUNTIME_NAME} SYMBOLIC)
else()
  file(COPY_FILE ${RUNTIME} ${BINARIES}/${RUNTIME_NAME})
endif()

# The bundle, laid anew.
file(REMOVE_RECURSE ${BUNDLE})
set(contents ${BUNDLE}/Contents)
file(MAKE_DIRECTORY ${contents}/MacOS ${contents}/${ENTRY_DIR} ${contents}/${ASSETS_DIR})
configure_file(${desktop_dir}/Info.plist.in ${contents}/Info.plist @ONLY)
file(COPY_FILE ${DESKTOP} ${contents}/MacOS/${PACKAGE_NAME})
file(COPY_FILE ${GUARD} ${contents}/MacOS/${GUARD_NAME})

foreach(name IN LISTS packed_names)
  set(from ${BINARIES}/${name})
  if(IS_SYMLINK ${from})
    # A linked runtime stays a link, to the same absolute target.
    file(READ_SYMLINK ${from} target)
    file(CREATE_LINK ${target} ${contents}/MacOS/${name} SYMBOLIC)
  else()
    file(COPY ${from} DESTINATION ${contents}/MacOS FILE_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# The trailing slash copies what the folder holds, whatever its own name.
file(COPY ${CLI_DIST}/ DESTINATION ${contents}/${ENTRY_DIR})
file(COPY ${PGLITE_DIR}/ DESTINATION ${contents}/${ASSETS_DIR})
file(COPY_FILE ${desktop_dir}/icons/icon.icns ${contents}/Resources/icon.icns)
message(STATUS "Staged ${BUNDLE}")
