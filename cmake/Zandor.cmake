# zandor_library(<folder> [DEPS targets...])
# One static library per source folder, named zandor_<folder>, from every .cpp in it.
function(zandor_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(zandor_${folder} STATIC ${sources})
  target_include_directories(zandor_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(zandor_${folder} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# Tests of a build that runs under an emulator (the arm64 build under QEMU) wait
# this many times longer for what has to happen; the tests read it through
# tests/support/TimeScale.h; CTest's own limits grow with it.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(zandor_default_time_scale 10)
else()
  set(zandor_default_time_scale 1)
endif()
set(ZANDOR_TEST_TIME_SCALE ${zandor_default_time_scale} CACHE STRING
  "Factor (a whole number) for the tests' time-outs")

# zandor_test_headers(<target>)
# GoogleTest's and GoogleMock's headers, which every test source includes and which
# cost more to compile than most of the sources themselves, precompiled once for the
# target (a header is only shared between targets with the same options).
function(zandor_test_headers target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# zandor_test(<folder> [DEPS targets...] [SHARED_SUPPORT files... [SUPPORT_DEPS targets...]])
# One GoogleTest program per test folder, every TEST registered with CTest.
# SHARED_SUPPORT names the folder's helpers that other test programs use too: they
# are compiled once, into the library zandor_<folder>_testhelpers, which this
# program and those others link; it links SUPPORT_DEPS, or else DEPS.
function(zandor_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS;SHARED_SUPPORT;SUPPORT_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(ARG_SHARED_SUPPORT)
    list(TRANSFORM ARG_SHARED_SUPPORT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM sources ${ARG_SHARED_SUPPORT})
    if(NOT ARG_SUPPORT_DEPS)
      set(ARG_SUPPORT_DEPS ${ARG_DEPS})
    endif()
    add_library(zandor_${folder}_testhelpers STATIC ${ARG_SHARED_SUPPORT})
    target_link_libraries(zandor_${folder}_testhelpers PUBLIC ${ARG_SUPPORT_DEPS} zandor_testsupport GTest::gtest
                          GTest::gmock)
    zandor_test_headers(zandor_${folder}_testhelpers)
    list(APPEND ARG_DEPS zandor_${folder}_testhelpers)
  endif()
  add_executable(test_${folder} ${sources})
  target_link_libraries(test_${folder} PRIVATE ${ARG_DEPS} zandor_testsupport GTest::gtest GTest::gmock)
  zandor_test_headers(test_${folder})
  target_compile_definitions(test_${folder} PRIVATE ZANDOR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  math(EXPR discovery_timeout "60 * ${ZANDOR_TEST_TIME_SCALE}")
  # CTest's own limit only ends a program that hangs: three times the native
  # limit at most, so that one hang under the emulator still leaves CI its time.
  set(test_timeout 300)
  if(ZANDOR_TEST_TIME_SCALE GREATER 1)
    set(test_timeout 900)
  endif()
  gtest_discover_tests(test_${folder}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT ${discovery_timeout}
    PROPERTIES TIMEOUT ${test_timeout} ENVIRONMENT ZANDOR_TEST_TIME_SCALE=${ZANDOR_TEST_TIME_SCALE})
endfunction()
