# Runs the layering check on small trees made under WORK: each case plants files in a clean
# tree and says whether the check must pass and what a failure must name. Run as
#   cmake -DLAYERS=<layers.txt> -DCHECK=<CheckLayers.cmake> -DWORK=<folder> -P CheckLayersTest.cmake

# A clean tree: downward includes only, a subfolder of a module, forward declarations of a
# class of the own and of a lower module, a folder outside the roots.
function(clean_tree)
  file(REMOVE_RECURSE ${WORK})
  file(WRITE ${WORK}/core/base/low.h "#pragma once\n#include <vector>\nclass TLow {\n  class Impl;\n};\nstruct TLowPart;\n")
  file(WRITE ${WORK}/core/ui/high.h "#pragma once\n#include \"core/base/low.h\"\n#include \"../base/low.h\"\nclass TLow;\n"
    "class THigh final\n    : public TLow {\n};\nstruct THighPart {};\n")
  file(WRITE ${WORK}/core/gfx/device/dev.h "#pragma once\n")
  file(WRITE ${WORK}/core/gfx/device/dev.cpp "#include \"dev.h\"\n#include \"core/gfx/device/dev.h\"\n#include \"platform/platform.h\"\n")
  file(WRITE ${WORK}/tools/x/x.cpp "#include \"core/ui/high.h\"\n")
  file(WRITE ${WORK}/bench/b/b.cpp "#include \"core/ui/high.h\"\n#include \"tools/x/x.h\"\n")
  file(WRITE ${WORK}/tests/harness/env.h "#pragma once\n#include \"core/ui/high.h\"\n")
endfunction()

# layer_case(NAME PASS|FAIL FILE TEXT [EXPECT pattern])
function(layer_case name want path text)
  cmake_parse_arguments(C "" "EXPECT" "" ${ARGN})
  clean_tree()
  if(path)
    file(WRITE ${WORK}/${path} "${text}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DLAYERS=${LAYERS} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(want STREQUAL "PASS" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the check failed a sound tree:\n${out}${err}")
  endif()
  if(want STREQUAL "FAIL")
    if(rc EQUAL 0)
      message(FATAL_ERROR "${name}: the check passed")
    endif()
    if(C_EXPECT AND NOT "${out}${err}" MATCHES "${C_EXPECT}")
      message(FATAL_ERROR "${name}: the failure does not say \"${C_EXPECT}\":\n${out}${err}")
    endif()
  endif()
endfunction()

layer_case("clean tree" PASS "" "")
layer_case("upward include" FAIL core/base/low.cpp "#include \"core/base/low.h\"\n#include \"core/ui/high.h\"\n"
  EXPECT "core/base/low.cpp: includes \"core/ui/high.h\": core/base may not include core/ui")
layer_case("a subfolder belongs to its module" FAIL core/gfx/device/up.cpp "#include \"core/ui/high.h\"\n"
  EXPECT "core/gfx may not include core/ui")
layer_case("relative upward include" FAIL core/base/rel.cpp "#include \"../ui/high.h\"\n"
  EXPECT "core/base/rel.cpp: includes \"../ui/high.h\": core/base may not include core/ui")
layer_case("relative include from a subfolder" FAIL core/gfx/device/rel.cpp "#include \"../../ui/high.h\"\n"
  EXPECT "core/gfx may not include core/ui")
layer_case("angle-bracket upward include" FAIL core/base/angle.cpp "#include <core/ui/high.h>\n"
  EXPECT "core/base/angle.cpp: includes \"core/ui/high.h\"")
layer_case("angle-bracket downward include" PASS core/ui/down.cpp "#include <core/base/low.h>\n#include <SDL.h>\n")
layer_case("a folder in no module" FAIL core/extra/x.cpp "#include \"core/base/low.h\"\n"
  EXPECT "core/extra/x.cpp: its folder belongs to no module")
layer_case("an unlayered folder" PASS audio/pack/p.cpp "#include \"core/ui/high.h\"\n")
layer_case("an include of the tools" FAIL core/ui/t.cpp "#include \"tools/x/x.h\"\n"
  EXPECT "core/ui/t.cpp: includes \"tools/x/x.h\": core/ui may not include tools")
layer_case("an include of the benchmarks" FAIL tools/x/b.cpp "#include <bench/b/b.h>\n"
  EXPECT "tools may not include bench")
layer_case("a forward declaration of an upper class" FAIL core/base/fwd.h "#pragma once\nclass THigh;\n"
  EXPECT "core/base/fwd.h: declares class THigh: core/base may not name a class of core/ui")
layer_case("a forward declaration of an upper struct" FAIL core/gfx/device/fwd.h "  struct THighPart;  // drawn above\n"
  EXPECT "core/gfx may not name a class of core/ui")
layer_case("a forward declaration of a class also defined lower" PASS core/base/twin.h
  "#pragma once\nclass THigh;\nclass THigh {\n};\n")
layer_case("a forward declaration of a class no header defines" PASS core/base/ext.h "#pragma once\nstruct SDL_Window;\n")
message(STATUS "layering check test: upward includes and declarations and unlisted folders refused, sound trees passed")
