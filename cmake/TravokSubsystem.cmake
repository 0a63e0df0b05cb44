# One library per subsystem: every .cpp below the listed folders (tests and fuzz targets excluded)
# goes into the library, every .cpp under <dir>/tests into its test executable.

function(travok_collect_sources out)
  set(all)
  foreach(dir ${ARGN})
    # A plain path: with "./" left in the found paths, EXCLUDE and EXCLUDE_FILES would match nothing.
    get_filename_component(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${base}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  # Judged below the current folder only: a checkout inside a folder named "fuzz" or "tests" is
  # built all the same.
  set(kept)
  foreach(file ${all})
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${file})
    if(NOT relative MATCHES "(^|/)(tests|fuzz)/")
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# travok_add_library(NAME name DIRS dir... [EXCLUDE dir...] [EXCLUDE_FILES file...] [PUBLIC_LIBS lib...]
#                   [PRIVATE_LIBS lib...])
# EXCLUDE names folders below the listed ones that are built as libraries of their own, EXCLUDE_FILES
# single sources (relative to the current folder) that are.
function(travok_add_library)
  cmake_parse_arguments(A "" "NAME" "DIRS;EXCLUDE;EXCLUDE_FILES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  travok_collect_sources(sources ${A_DIRS})
  foreach(dir ${A_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  foreach(file ${A_EXCLUDE_FILES})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(sources)
    add_library(${A_NAME} STATIC ${sources})
    target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  else()
    # Nothing built here yet: keep the name usable for targets that link it.
    add_library(${A_NAME} INTERFACE)
    target_include_directories(${A_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME} INTERFACE ${A_PUBLIC_LIBS})
  endif()
endfunction()

# travok_test_code(target...): targets of test code only (test executables, the programs they start, the
# test support), compiled for a quick build: the tests spend their time in the libraries, compiled as the
# programs are, and in waits. -Og compiles test sources in about half the time of -O2; under the
# sanitizers, whose instrumentation those passes then work through too, -O0 takes a third less than
# -Og. A Debug build keeps -O0.
function(travok_test_code)
  if(TRAVOK_SANITIZE_ADDRESS OR TRAVOK_SANITIZE_THREAD)
    set(level -O0)
  else()
    set(level $<$<NOT:$<CONFIG:Debug>>:-Og>)
  endif()
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE ${level})
  endforeach()
endfunction()

# travok_add_tests(NAME name DIR testdir [FOUNDATION_ENVIRONMENT] [SHARD_WEIGHT n] LIBS lib...)
# Each <testdir>/programs/<Program>.cpp is a program of its own that the tests start:
# the executable <name>_<Program> in the build's bin folder, linked against LIBS.
# FOUNDATION_ENVIRONMENT: the foundation library runs for the whole test executable
# (testing/FoundationEnvironment.cpp); the programs do not get it.
# SHARD_WEIGHT: with TRAVOK_TEST_SHARDS, the executable runs as n times that many shards (default 1),
# for the executables whose tests take several times as long as the others' (docs/building.md).
function(travok_add_tests)
  cmake_parse_arguments(A "FOUNDATION_ENVIRONMENT" "NAME;DIR;SHARD_WEIGHT" "LIBS" ${ARGN})
  if(NOT TRAVOK_BUILD_TESTS)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${dir}/programs/")
  if(NOT sources)
    return()
  endif()
  add_executable(${A_NAME} ${sources})
  file(GLOB programs CONFIGURE_DEPENDS ${dir}/programs/*.cpp)
  foreach(program ${programs})
    get_filename_component(stem ${program} NAME_WE)
    add_executable(${A_NAME}_${stem} ${program})
    target_link_libraries(${A_NAME}_${stem} PRIVATE ${A_LIBS} Threads::Threads)
    travok_test_code(${A_NAME}_${stem})
    add_dependencies(${A_NAME} ${A_NAME}_${stem})
  endforeach()
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} travok_test_main GTest::gtest GTest::gmock Threads::Threads)
  travok_test_code(${A_NAME})
  if(A_FOUNDATION_ENVIRONMENT)
    target_link_libraries(${A_NAME} PRIVATE travok_foundation_environment)
  endif()
  target_compile_definitions(${A_NAME} PRIVATE
    TRAVOK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TRAVOK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The label names the executable, so that `ctest -L` runs one subsystem's tests. No time-out of
  # their own: the one the test command gives ctest (--timeout) holds, also for the slower
  # sanitizer builds.
  if(TRAVOK_TEST_SHARDS GREATER 0)
    if(NOT A_SHARD_WEIGHT)
      set(A_SHARD_WEIGHT 1)
    endif()
    math(EXPR shards "${TRAVOK_TEST_SHARDS} * ${A_SHARD_WEIGHT}")
    travok_add_test_shards(${A_NAME} ${shards})
  else()
    # Test names come from the suites' name generators, never from printed parameter values,
    # which can hold addresses and change from run to run.
    gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${A_NAME})
  endif()
endfunction()

# One CTest test per GoogleTest shard of the executable (shards of them), instead of one per
# GoogleTest test. Sanitizer builds use it: there a test process takes most of a second to start.
function(travok_add_test_shards executable shards)
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${executable}_shard${index} COMMAND ${executable})
    set_tests_properties(${executable}_shard${index} PROPERTIES LABELS ${executable} ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# travok_compile_alone(file...): sources, relative to the current folder, that cannot share a unity
# batch with others, such as those that name the kit's numbers through the short file-scope aliases
# Property, Method and C.
function(travok_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# travok_add_fuzzer(NAME name SOURCES file... [LIBS lib...]): a libFuzzer target (clang with
# TRAVOK_BUILD_FUZZERS) from its harness and the sources it takes apart, which it compiles itself
# when linking their library would bring much more along. Not in unity batches: its sources come
# from different folders.
function(travok_add_fuzzer)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  target_compile_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD OFF)
endfunction()
