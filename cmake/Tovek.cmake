# Helpers that keep every folder's CMakeLists.txt to a few lines.

# Adds every folder below ROOT (depth first, parents before children) that
# holds a CMakeLists.txt.
function(tovek_add_subdirectories root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS
       RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${root}
       ${CMAKE_CURRENT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${root}/${d})
  endforeach()
endfunction()

# The standard library headers most sources include, precompiled once per
# target (TOVEK_PCH): parsing them took about a second of every compile.
# Only the standard library and GoogleTest go in, never the project's own
# headers, so a source that misses an include of its own still fails (and
# the fuzz configuration, built without them, still checks the rest).
set(TOVEK_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <span>
  <sstream> <string> <string_view> <tuple> <unordered_map> <utility>
  <variant> <vector>)
set(TOVEK_PCH_TEST ${TOVEK_PCH_STD} <gtest/gtest.h> <gmock/gmock.h> <filesystem>)

# tovek_precompile(TARGET HEADER...): precompiles the headers for TARGET
# when TOVEK_PCH is on.
function(tovek_precompile target)
  if(TOVEK_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# tovek_library(NAME DEPS dep... [SYSTEM_DEPS lib...])
# A static library of every .cpp below the current folder, excluding folders
# that have a CMakeLists.txt of their own. Headers are included as
# "<folder under src>/file.hpp".
function(tovek_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS;INCLUDES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(n ${nested})
    get_filename_component(nd ${n} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${nd}/")
  endforeach()
  if(NOT srcs)
    # A library folder that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${ARG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  list(LENGTH srcs count)
  if(count GREATER 2)
    tovek_precompile(${name} ${TOVEK_PCH_STD})
  endif()
endfunction()

# tovek_tests(NAME DEPS dep...)
# One GoogleTest executable of every .cpp below the current folder; each
# test is registered with CTest. TOVEK_TEST_DATA points at tests/data.
function(tovek_tests name)
  tovek_tests_with(${name} ${ARGN})
endfunction()

# tovek_bench(NAME DEPS dep...): one Google Benchmark executable.
function(tovek_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    message(STATUS "${name}: no benchmark sources yet")
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TOVEK_TEST_UNITY_BATCH})
  list(LENGTH srcs count)
  if(count GREATER 2)
    tovek_precompile(${name} ${TOVEK_PCH_STD} <benchmark/benchmark.h>)
  endif()
endfunction()

# tovek_fuzz(NAME SOURCE file DEPS dep...): one libFuzzer executable.
function(tovek_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TOVEK_FUZZ_TARGETS ${name})
endfunction()

# tovek_tests_with(NAME DEPS dep... [ENVIRONMENT var=value...] [TEST_FILTER expr])
# As tovek_tests, for test executables that need an environment of their own
# (a driver's LeakSanitizer suppressions, a thread count) or leave some of
# their tests to another CTest entry (TEST_FILTER, a gtest negative filter
# such as "-Window*").
function(tovek_tests_with name)
  cmake_parse_arguments(ARG "" "TEST_FILTER" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(n ${nested})
    get_filename_component(nd ${n} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${nd}/")
  endforeach()
  if(NOT srcs)
    message(STATUS "${name}: no test sources yet")
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  tovek_precompile(${name} ${TOVEK_PCH_TEST})
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TOVEK_TEST_UNITY_BATCH})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(TOVEK_TEST_OPTIMISATION AND NOT TOVEK_SANITIZE AND NOT TOVEK_FUZZ)
    target_compile_options(${name} PRIVATE ${TOVEK_TEST_OPTIMISATION})
  endif()
  target_compile_definitions(${name} PRIVATE
    TOVEK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    TOVEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  set(filter_args)
  if(ARG_TEST_FILTER)
    set(filter_args TEST_FILTER "${ARG_TEST_FILTER}")
  endif()
  set(env_args)
  if(ARG_ENVIRONMENT)
    set(env_args ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter_args}
                       PROPERTIES TIMEOUT 600 ${env_args})
endfunction()

# tovek_shader_check(NAME SOURCE file ENTRIES stage:entry...)
# A build step that compiles each entry point of a GLSL 4.50 module with
# glslangValidator, so a shader that does not compile fails the build rather
# than the first frame: the module has no #version line, and each entry sits
# in an `#ifdef ENTRY_<name>` block; stage is vert or frag. It runs again when
# the module or its entry list changes.
function(tovek_shader_check name)
  cmake_parse_arguments(ARG "" "SOURCE" "ENTRIES" ${ARGN})
  find_program(TOVEK_GLSLANG glslangValidator REQUIRED)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name})
  string(SHA256 entries_key "${ARG_ENTRIES}")
  set(stamp ${work}/checked-${entries_key}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DGLSLANG=${TOVEK_GLSLANG} -DSOURCE=${ARG_SOURCE}
            "-DENTRIES=${ARG_ENTRIES}" -DWORK=${work}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_shader.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/cmake/check_shader.cmake
    COMMENT "Checking the shader entries of ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${stamp})
endfunction()

# tovek_unity_exclusions(): compiles the files listed in
# cmake/unity_exclusions.cmake on their own, outside every target's unity
# batches. Called once, after every target is defined.
function(tovek_unity_exclusions)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  include(${PROJECT_SOURCE_DIR}/cmake/unity_exclusions.cmake)
  set(skip)
  foreach(f ${TOVEK_UNITY_SKIP})
    list(APPEND skip ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(srcs ${t} SOURCES)
      if(NOT srcs)
        continue()
      endif()
      get_target_property(tdir ${t} SOURCE_DIR)
      foreach(src ${srcs})
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${tdir} NORMALIZE OUTPUT_VARIABLE abs)
        if(abs IN_LIST skip)
          set_source_files_properties(${abs} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
