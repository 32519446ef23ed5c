# Helpers shared by every subsystem's CMakeLists.

# tb_test(NAME name SOURCES ... LIBS ... [SINGLE_CASE])
# A GoogleTest program run by ctest; each test case runs in its own process
# with the headless environment of tests/harness (own HOME, no display, no sound card),
# and the whole program runs once more as one process in a shuffled order (not for a
# program of a single case), so that no case passes only alone.
function(tb_test)
  cmake_parse_arguments(T "SINGLE_CASE" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tb_test_main GTest::gtest GTest::gmock)
  # The repository, for tests that read its sample content.
  target_compile_definitions(${T_NAME} PRIVATE TB_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${T_NAME}>)
  if(NOT T_SINGLE_CASE)
    add_test(NAME ${T_NAME}.whole_shuffled COMMAND ${T_NAME} --gtest_shuffle --gtest_brief=1
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${T_NAME}>)
    set_tests_properties(${T_NAME}.whole_shuffled PROPERTIES TIMEOUT 900)
  endif()
endfunction()

# tb_fuzzer(NAME name SOURCES ... LIBS ... [CORPUS dir[,dir...]])
# A libFuzzer target, built only with TB_FUZZ; `make fuzz` runs each for a bounded time.
function(tb_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TB_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_definitions(${F_NAME} PRIVATE TB_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY TB_FUZZERS "${F_NAME}|${F_CORPUS}")
endfunction()

# tb_module(NAME lib LIBS ... [TEST_LIBS ...] [SUBDIRS dir ...] [EXCLUDE file ...])
# One static library per source folder (and the SUBDIRS under it): every *.cpp / *.c except
# *_test.cpp (one test program, <lib>_tests) and *_fuzz.cpp (one fuzzer each).
# Includes are written from the repository root ("core/base/str.h").
function(tb_module)
  cmake_parse_arguments(M "" "NAME;TIMEOUT" "LIBS;TEST_LIBS;EXCLUDE;SUBDIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(d ${M_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
  endforeach()
  file(GLOB all_src CONFIGURE_DEPENDS ${globs})
  set(lib_src "")
  set(test_src "")
  set(fuzz_src "")
  foreach(f ${all_src})
    get_filename_component(base ${f} NAME)
    if(base IN_LIST M_EXCLUDE)
      continue()
    endif()
    if(base MATCHES "_test\\.cpp$")
      list(APPEND test_src ${f})
    elseif(base MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_src ${f})
    else()
      list(APPEND lib_src ${f})
    endif()
  endforeach()
  if(NOT lib_src)
    set(lib_src ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${M_NAME} STATIC ${lib_src})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_LIBS})
  if(test_src)
    tb_test(NAME ${M_NAME}_tests SOURCES ${test_src} LIBS ${M_NAME} ${M_TEST_LIBS} TIMEOUT ${M_TIMEOUT})
  endif()
  foreach(f ${fuzz_src})
    get_filename_component(stem ${f} NAME_WE)
    # Seeds: fuzz/<stem>/, and the content folders fuzz/<stem>.seeds names (one a line, from
    # the repository root).
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${stem})
    set(seed_list ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${stem}.seeds)
    if(EXISTS ${seed_list})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${seed_list})
      file(STRINGS ${seed_list} extra REGEX "^[^#]")
      foreach(e ${extra})
        string(APPEND corpus ",${PROJECT_SOURCE_DIR}/${e}")
      endforeach()
    endif()
    tb_fuzzer(NAME ${stem} SOURCES ${f} LIBS ${M_NAME} ${M_TEST_LIBS} CORPUS ${corpus})
  endforeach()
endfunction()

# tb_tool(NAME name SOURCES ... LIBS ...): a command in bin/ (target tool_<name>).
function(tb_tool)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(tool_${T_NAME} ${T_SOURCES})
  set_target_properties(tool_${T_NAME} PROPERTIES OUTPUT_NAME ${T_NAME})
  target_link_libraries(tool_${T_NAME} PRIVATE ${T_LIBS})
endfunction()

# tb_bench(NAME name SOURCES ... LIBS ...): a Google Benchmark program run by `make bench`.
function(tb_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${B_NAME} ${B_SOURCES})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark_main)
  target_compile_definitions(bench_${B_NAME} PRIVATE TB_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY TB_BENCHES bench_${B_NAME})
endfunction()

# tb_embed_lua(TARGET target SOURCES a.lua ... [STRIP] [PREFIX prefix])
# Compiles each script at build time with bin/luac into a precompiled chunk held in a C++ byte
# array, added to `target': `extern const unsigned char <prefix><stem>[]' and
# `extern const std::size_t <prefix><stem>_size' (prefix default "tb_lua_chunk_"; the stem is
# the file name without extension, made an identifier). The chunk is named "@<file name>".
function(tb_embed_lua)
  cmake_parse_arguments(E "STRIP" "TARGET;PREFIX" "SOURCES" ${ARGN})
  if(NOT E_PREFIX)
    set(E_PREFIX "tb_lua_chunk_")
  endif()
  set(strip_flag "")
  if(E_STRIP)
    set(strip_flag "-s")
  endif()
  foreach(src ${E_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME_WE)
    get_filename_component(fname ${src} NAME)
    string(MAKE_C_IDENTIFIER "${E_PREFIX}${stem}" sym)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_lua/${sym}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embedded_lua
      COMMAND tool_luac ${strip_flag} -n "@${fname}" --cpp ${sym} -o ${out} ${abs}
      DEPENDS tool_luac ${abs}
      COMMENT "Compiling ${fname} to the chunk ${sym}"
      VERBATIM)
    target_sources(${E_TARGET} PRIVATE ${out})
  endforeach()
endfunction()
