# The floor of the install step may not be above the package's own version: a step
# whose floor is above its own release refuses that release and every one before the
# floor is reached, a bundle of its own version included, so a floor raised by a slip
# would end the instrument's updates. Raise it with the release that closes a hole,
# never past it. A pair can be checked by hand, before a floor is raised:
#   cmake -DZANDOR_VERSION_FLOOR=<floor> -DZANDOR_PACKAGE_VERSION=<version> -P VersionFloor.cmake
function(zandor_check_version_floor floor version)
  if(version STREQUAL "")
    message(FATAL_ERROR "The version floor ${floor} cannot be checked: the package's version is not known")
  endif()
  # Debian's order, as the step compares by it: 1.0~rc1 is before 1.0, an epoch
  # (1:0.1) after every version without one.
  find_program(ZANDOR_DPKG_PROGRAM dpkg)
  if(ZANDOR_DPKG_PROGRAM)
    execute_process(COMMAND ${ZANDOR_DPKG_PROGRAM} --compare-versions "${floor}" gt "${version}"
                    RESULT_VARIABLE above ERROR_QUIET)
  elseif(floor MATCHES "^[0-9]+(\\.[0-9]+)*$" AND version MATCHES "^[0-9]+(\\.[0-9]+)*$")
    # Plain numbers compare alike without dpkg.
    set(above 1)
    if(floor VERSION_GREATER version)
      set(above 0)
    endif()
  else()
    message(FATAL_ERROR "The version floor ${floor} cannot be compared with the package's version ${version} "
                        "without dpkg")
  endif()
  if(above EQUAL 0)
    message(FATAL_ERROR "package/version-floor holds ${floor}, above ${version}, the package's own version "
                        "(package/changelog): the install step would refuse its own release. The floor is "
                        "raised with the release that closes a hole, never above it.")
  endif()
  if(NOT above EQUAL 1)
    message(FATAL_ERROR "The version floor ${floor} cannot be compared with the package's version ${version}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  zandor_check_version_floor("${ZANDOR_VERSION_FLOOR}" "${ZANDOR_PACKAGE_VERSION}")
endif()
