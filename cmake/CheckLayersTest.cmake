# Shows the layering check refusing an upward include and passing a downward one, on a small
# tree made under WORK. Run as cmake -DLAYERS=<layers.txt> -DCHECK=<CheckLayers.cmake>
# -DWORK=<folder> -P CheckLayersTest.cmake
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/core/base/low.h "#pragma once\n")
file(WRITE ${WORK}/core/ui/high.h "#pragma once\n#include \"core/base/low.h\"\n")
file(WRITE ${WORK}/core/gfx/device/dev.cpp "#include \"core/gfx/device/dev.h\"\n#include \"platform/platform.h\"\n")
file(WRITE ${WORK}/tools/x/x.cpp "#include \"core/ui/high.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DLAYERS=${LAYERS} -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a tree without upward includes failed the check:\n${out}${err}")
endif()

# A planted upward include: the base module reaching into the window system.
file(WRITE ${WORK}/core/base/low.cpp "#include \"core/base/low.h\"\n#include \"core/ui/high.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DLAYERS=${LAYERS} -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the upward include passed the check")
endif()
if(NOT "${out}${err}" MATCHES "core/base/low.cpp: includes \"core/ui/high.h\"")
  message(FATAL_ERROR "the failure does not name the file and its include:\n${out}${err}")
endif()
# A subfolder belongs to its module: the display device may not include the window system.
file(REMOVE ${WORK}/core/base/low.cpp)
file(WRITE ${WORK}/core/gfx/device/up.cpp "#include \"core/ui/high.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DLAYERS=${LAYERS} -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT "${out}${err}" MATCHES "core/gfx may not include core/ui")
  message(FATAL_ERROR "the device folder's upward include was not refused:\n${out}${err}")
endif()
message(STATUS "layering check test: upward includes refused, downward ones passed")
