# cmake -DPROGRAM=<executable> -P this
# Fails when the program loads Qt Gui, Qt Widgets or Qt Network, directly or through another
# library.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed: ${result}")
endif()
if(NOT libraries MATCHES "libQt6Core")
  message(FATAL_ERROR "ldd ${PROGRAM} lists no Qt Core; the check would prove nothing:\n${libraries}")
endif()
if(libraries MATCHES "libQt6(Gui|Widgets|Network)")
  message(FATAL_ERROR "${PROGRAM} loads ${CMAKE_MATCH_0}:\n${libraries}")
endif()
message(STATUS "${PROGRAM} loads none of Qt Gui, Qt Widgets and Qt Network")
