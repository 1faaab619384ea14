# Compiles SOURCE with the GNUstep check's ARGUMENTS twice: with AppKit
# imported it must compile; with Foundation alone it must fail, on the
# AppKit name it uses, as it would on a Mac.
execute_process(COMMAND ${COMPILER} ${ARGUMENTS} -fsyntax-only -DWITH_APPKIT ${SOURCE}
  RESULT_VARIABLE with_appkit ERROR_VARIABLE with_appkit_errors)
if(NOT with_appkit EQUAL 0)
  message(FATAL_ERROR "with AppKit imported it does not compile:\n${with_appkit_errors}")
endif()
execute_process(COMMAND ${COMPILER} ${ARGUMENTS} -fsyntax-only ${SOURCE}
  RESULT_VARIABLE foundation_only ERROR_VARIABLE foundation_only_errors)
if(foundation_only EQUAL 0)
  message(FATAL_ERROR "with Foundation alone it compiles: AppKit's names reach a file that does not import AppKit")
endif()
if(NOT foundation_only_errors MATCHES "undeclared identifier 'NSModalPanelRunLoopMode'")
  message(FATAL_ERROR "with Foundation alone it fails, but not on the AppKit name:\n${foundation_only_errors}")
endif()
message(STATUS "Foundation alone: ${foundation_only_errors}")
