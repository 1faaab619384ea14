# Prints one top-level string field of a JSON file, read by CMake's JSON
# parser, as the build reads the manifest (run in script mode):
#   cmake -DFILE=<file.json> -DFIELD=<name> -P json_field.cmake
# Fails, printing nothing on standard output, when the file cannot be read,
# is no JSON or has no such field.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${FILE}" OR IS_DIRECTORY "${FILE}")
  message(FATAL_ERROR "json_field: no file ${FILE}")
endif()
file(READ "${FILE}" json)
string(JSON value ERROR_VARIABLE error GET "${json}" "${FIELD}")
if(error)
  message(FATAL_ERROR "json_field: ${FILE}: ${error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${value}")
