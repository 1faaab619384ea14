# The Debian package for Linux users (`make package`, or cpack -G DEB in a
# build folder): the app, its desktop entry, icons and AppStream metadata.
# It carries neither Node.js nor the command-line tool: an installed app finds
# the tool through ORVANE_DESKTOP_CLI or the `orvane` command on its search path.
if(NOT TARGET orvane-desktop)
  return()
endif()

include(GNUInstallDirs)

# The identity comes from the manifest, read by the top-level CMakeLists.txt.
# Debian wants an address beside the maintainer's name and the manifest has
# none: by default the package name at the domain of the identifier
# (com.quendal.desktop: quendal.com).
string(REPLACE "." ";" domain "${ORVANE_IDENTIFIER}")
list(GET domain 1 second_level)
list(GET domain 0 top_level)
set(ORVANE_MAINTAINER "${ORVANE_AUTHORS} <${ORVANE_PACKAGE_NAME}@${second_level}.${top_level}>" CACHE STRING
    "the package's Maintainer field, \"Name <address>\"")

# The release date: SOURCE_DATE_EPOCH when set (reproducible builds), else today.
string(TIMESTAMP ORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ORVANE_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP ORVANE_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(linux_in ${CMAKE_SOURCE_DIR}/desktop/linux)
set(linux_out ${CMAKE_BINARY_DIR}/linux)
configure_file(${linux_in}/desktop-entry.in ${linux_out}/${ORVANE_IDENTIFIER}.desktop @ONLY)
configure_file(${linux_in}/metainfo.xml.in ${linux_out}/${ORVANE_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(${linux_in}/copyright.in ${linux_out}/copyright @ONLY)
configure_file(${linux_in}/changelog.in ${linux_out}/changelog @ONLY)
configure_file(${linux_in}/manual-page.in ${linux_out}/${ORVANE_PACKAGE_NAME}.1 @ONLY)
# Debian keeps a native package's changelog and manual pages compressed to the
# utmost, without a timestamp in the gzip header.
foreach(file changelog ${ORVANE_PACKAGE_NAME}.1)
  execute_process(COMMAND gzip -9nc ${linux_out}/${file} OUTPUT_FILE ${linux_out}/${file}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(TARGETS orvane-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${linux_out}/${ORVANE_IDENTIFIER}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_out}/${ORVANE_IDENTIFIER}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${linux_out}/${ORVANE_PACKAGE_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${linux_out}/copyright ${linux_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ORVANE_PACKAGE_NAME})
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/${file} DESTINATION ${icons}/${size}/apps
          RENAME ${ORVANE_IDENTIFIER}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/src/icon.svg DESTINATION ${icons}/scalable/apps RENAME ${ORVANE_IDENTIFIER}.svg)

# Packaging installs what is built already: `make package` and the package
# tests build the app first, so cpack need not build every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ORVANE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ORVANE_VERSION})
set(CPACK_PACKAGE_VENDOR ${ORVANE_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "window of its own for the local Orvane viewer")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane desktop opens the local Orvane viewer in a window of its own. At
start it reuses a viewer already answering on this computer or starts one
with the Orvane command-line tool, and when it ends it stops the viewer it
started.
.
The command-line tool is not part of this package; install it with
npm i -g @quendal/cli")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binary; the viewer is stopped through /bin/kill.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS procps)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS npm)
include(CPack)
