# zandor_library(<folder> [DEPS targets...])
# One static library per source folder, named zandor_<folder>, from every .cpp in it.
function(zandor_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(zandor_${folder} STATIC ${sources})
  target_include_directories(zandor_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(zandor_${folder} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# zandor_test(<folder> [DEPS targets...])
# One GoogleTest program per test folder, every TEST registered with CTest.
function(zandor_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${folder} ${sources})
  target_link_libraries(test_${folder} PRIVATE ${ARG_DEPS} zandor_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(test_${folder} PRIVATE ZANDOR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  gtest_discover_tests(test_${folder}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
