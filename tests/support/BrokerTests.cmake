# The test run's brokers: a pool of ZANDOR_TEST_BROKERS private RabbitMQs (tools/broker
# pool, started by the fixture "libhmi_broker" of tests/libhmi/connector), each in its
# folder 1 … N of ZANDOR_BROKER_DIR. The broker tests share queue names, so each holds
# a broker of its own while it runs: CTest hands them out as resources (the resource
# file below, which every ctest run of this build reads), and the test's main takes the
# folder of the one it was given (tests/support/TestMain.cpp).
cmake_host_system_information(RESULT zandor_cores QUERY NUMBER_OF_LOGICAL_CORES)
# A broker test drives the program and the broker beside its own process: one broker
# for every three cores, at least two, at most six.
math(EXPR zandor_default_brokers "${zandor_cores} / 3")
if(zandor_default_brokers LESS 2)
  set(zandor_default_brokers 2)
elseif(zandor_default_brokers GREATER 6)
  set(zandor_default_brokers 6)
endif()
set(ZANDOR_TEST_BROKERS ${zandor_default_brokers} CACHE STRING "Brokers the broker tests run on at once")

set(zandor_broker_ids "")
foreach(id RANGE 1 ${ZANDOR_TEST_BROKERS})
  if(id GREATER 1)
    string(APPEND zandor_broker_ids ",")
  endif()
  string(APPEND zandor_broker_ids "{\"id\": \"${id}\", \"slots\": 1}")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/brokers.json
  "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"brokers\": [${zandor_broker_ids}]}]}\n")
file(WRITE ${PROJECT_BINARY_DIR}/brokers.cmake "set(CTEST_RESOURCE_SPEC_FILE \"${PROJECT_BINARY_DIR}/brokers.json\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/brokers.cmake)

# The broker tests of one program: CTest's discovery with the fixture of the test run's
# brokers on every test, each test holding one of them. They are among the longest and
# only a few run at once, so they start first (COST) rather than queue at the end.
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
          RESOURCE_GROUPS brokers:1
          COST 60
          ENVIRONMENT "ZANDOR_BROKER_DIR=${ZANDOR_BROKER_DIR}")
endfunction()
