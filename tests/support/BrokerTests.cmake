# The broker tests of one program: CTest's discovery with the fixture of the test
# run's broker (tests/libhmi/connector) on every test, one test at a time since they
# share its queue names, and the broker's folder in their environment.
#   zandor_discover_broker_tests(<target> [DISCOVERY_TIMEOUT <s>] [TIMEOUT <s>])
function(zandor_discover_broker_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 broker "" "DISCOVERY_TIMEOUT;TIMEOUT" "")
  if(NOT broker_DISCOVERY_TIMEOUT)
    set(broker_DISCOVERY_TIMEOUT 60)
  endif()
  if(NOT broker_TIMEOUT)
    set(broker_TIMEOUT 300)
  endif()
  gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT ${broker_DISCOVERY_TIMEOUT}
      PROPERTIES TIMEOUT ${broker_TIMEOUT}
          FIXTURES_REQUIRED libhmi_broker
          RESOURCE_LOCK libhmi_broker
          ENVIRONMENT "ZANDOR_BROKER_DIR=${ZANDOR_BROKER_DIR}")
endfunction()
