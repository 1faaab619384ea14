# Fails for any of FILES (in DIRECTORY) that includes a header of the
# GNUstep check's stand-ins (app_kit_stand_in.h, web_view_stand_in.h).
foreach(file ${FILES})
  file(STRINGS ${DIRECTORY}/${file} includes REGEX "^[ \t]*#[ \t]*(include|import)[ \t]*[\"<][^\">]*_stand_in\\.h[\">]")
  if(includes)
    list(APPEND offenders "${file}: ${includes}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "built for a Mac, yet including a stand-in's header:\n  ${text}")
endif()
list(LENGTH FILES count)
message(STATUS "${count} files include no stand-in header")
