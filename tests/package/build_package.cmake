# Makes the Debian package of the build folder into a folder of the tests'
# own (run in script mode by the package tests' setup):
#   cmake -DCPACK=<cpack> -DBUILD_DIR=<build folder> -DPACKAGE_DIR=<out> -P build_package.cmake
file(REMOVE_RECURSE ${PACKAGE_DIR})
file(MAKE_DIRECTORY ${PACKAGE_DIR})
execute_process(COMMAND ${CPACK} -G DEB -B ${PACKAGE_DIR} WORKING_DIRECTORY ${BUILD_DIR} COMMAND_ERROR_IS_FATAL ANY)
