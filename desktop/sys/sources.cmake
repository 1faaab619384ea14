# The OS seam's sources for this platform, for the app's build and the fuzz
# build alike: the generic POSIX files, then the small files of one platform.
#   orvane_sys_sources(<variable> <directory of these sources>)
function(orvane_sys_platform variable)
  if(APPLE)
    set(${variable} macos PARENT_SCOPE)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(${variable} linux PARENT_SCOPE)
  else()
    message(FATAL_ERROR "desktop/sys has no files for ${CMAKE_SYSTEM_NAME}")
  endif()
endfunction()

function(orvane_sys_sources variable directory)
  set(generic descriptor_flags exit_watch file_lock file_status orphan_guard os_error process random signal_exit signal_names tcp wait_status)
  set(per_platform error_description executable_path exit_watch listener_owner pipe process_state socket_platform spawn_platform)
  orvane_sys_platform(platform)
  set(sources)
  foreach(name IN LISTS generic)
    list(APPEND sources ${directory}/${name}.cpp)
  endforeach()
  foreach(name IN LISTS per_platform)
    list(APPEND sources ${directory}/${name}_${platform}.cpp)
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# The orphan guard program's sources (orvane-guard): its own life and the few
# files of the seam it calls, which make system calls alone.
#   orvane_guard_sources(<variable> <directory of these sources>)
function(orvane_guard_sources variable directory)
  orvane_sys_platform(platform)
  set(${variable}
    ${directory}/orphan_guard_program.cpp ${directory}/descriptor_flags.cpp
    ${directory}/exit_watch_${platform}.cpp ${directory}/process_state_${platform}.cpp
    PARENT_SCOPE)
endfunction()
