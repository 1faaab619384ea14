# Lays out the app bundle from the manifest (run in script mode).
#   cmake -DSOURCE_DIR=<repo> -DBUNDLE=<out>/Orvane.app -DDESKTOP=<orvane-desktop>
#         -DLAUNCHER=<orvane-cli> -DRUNTIME=<node> -DLINK_RUNTIME=ON|OFF -P stage_bundle.cmake
#
# The two packed executables are put into desktop/binaries/ first (the
# launcher copied, the runtime linked in developer builds), and the bundle
# takes them from there under their last path component, as packaging does.
cmake_minimum_required(VERSION 3.25)

set(desktop_dir ${SOURCE_DIR}/desktop)
file(READ ${desktop_dir}/manifest.json manifest)
foreach(field productName version identifier packageName minimumSystemVersion)
  string(JSON value GET "${manifest}" ${field})
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" name "${field}")
  string(TOUPPER "${name}" name)
  set(${name} "${value}")
endforeach()

# desktop/binaries/
file(MAKE_DIRECTORY ${desktop_dir}/binaries)
file(REMOVE ${desktop_dir}/binaries/orvane-cli ${desktop_dir}/binaries/orvane-sidecar)
file(COPY_FILE ${LAUNCHER} ${desktop_dir}/binaries/orvane-cli)
if(LINK_RUNTIME)
  file(CREATE_LINK ${RUNTIME} ${desktop_dir}/binaries/orvane-sidecar SYMBOLIC)
else()
  file(COPY_FILE ${RUNTIME} ${desktop_dir}/binaries/orvane-sidecar)
endif()

# The bundle, laid anew.
file(REMOVE_RECURSE ${BUNDLE})
set(contents ${BUNDLE}/Contents)
file(MAKE_DIRECTORY ${contents}/MacOS ${contents}/Resources/cli-runtime)
configure_file(${desktop_dir}/Info.plist.in ${contents}/Info.plist @ONLY)
file(COPY_FILE ${DESKTOP} ${contents}/MacOS/${PACKAGE_NAME})

string(JSON count LENGTH "${manifest}" externalBin)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON packed GET "${manifest}" externalBin ${i})
  get_filename_component(name ${packed} NAME)
  set(from ${desktop_dir}/${packed})
  if(IS_SYMLINK ${from})
    # A linked runtime stays a link, to the same absolute target.
    file(READ_SYMLINK ${from} target)
    file(CREATE_LINK ${target} ${contents}/MacOS/${name} SYMBOLIC)
  else()
    file(COPY ${from} DESTINATION ${contents}/MacOS FILE_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

file(COPY ${SOURCE_DIR}/standin/cli-runtime/dist DESTINATION ${contents}/Resources/cli-runtime)
file(COPY ${SOURCE_DIR}/standin/pglite DESTINATION ${contents}/Resources)
file(COPY_FILE ${desktop_dir}/icons/icon.icns ${contents}/Resources/icon.icns)
message(STATUS "Staged ${BUNDLE}")
