# The instrument's install layout and its Debian package "zandor-app".
# The package is the install component "app", laid out below /opt/kervanta/zandor/
# (the program, libhmi.so beside it, the root-owned install step of update bundles,
# the default files under defaults/), and the
# component "system": the sudo rule in /etc/sudoers.d/zandor-app. The program's RUNPATH is its own folder, so it finds libhmi.so
# there without any loader configuration.
#   cmake --install <build> --component app --prefix /opt/kervanta/zandor
#   cmake --build <build> --target package      (zandor-app_<version>_<arch>.deb)

set(ZANDOR_INSTALL_DIR /opt/kervanta/zandor)
set(ZANDOR_PACKAGE_VERSION 0.1.0 CACHE STRING "Version of the package zandor-app")

if(TARGET hmi)
  install(TARGETS hmi LIBRARY DESTINATION . COMPONENT app NAMELINK_SKIP)
endif()
if(TARGET Zandor)
  set_target_properties(Zandor PROPERTIES INSTALL_RPATH "$ORIGIN")
  # DT_RUNPATH rather than DT_RPATH: LD_LIBRARY_PATH can still point it elsewhere.
  target_link_options(Zandor PRIVATE -Wl,--enable-new-dtags)
  install(TARGETS Zandor RUNTIME DESTINATION . COMPONENT app)
endif()
# The one command the sudo rule allows for a bundle, root-owned beside the program.
# Built with the program, so that an install of the app after building the program
# alone (tools/run) finds it.
if(TARGET zandor-install-bundle)
  install(TARGETS zandor-install-bundle RUNTIME DESTINATION . COMPONENT app)
  if(TARGET Zandor)
    add_dependencies(Zandor zandor-install-bundle)
  endif()
endif()
# The one sudo rule the program needs, as a drop-in of the system's sudo: its own
# install component, so that installing the app into a working folder (tools/run)
# never touches the machine's /etc. sudo ignores a drop-in that others may write.
install(FILES ${PROJECT_SOURCE_DIR}/package/zandor-app.sudoers DESTINATION /etc/sudoers.d
  RENAME zandor-app PERMISSIONS OWNER_READ GROUP_READ COMPONENT system)
if(EXISTS ${PROJECT_SOURCE_DIR}/defaults)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/defaults/ DESTINATION defaults COMPONENT app)
endif()

# Debian's name of the target architecture; a native build asks dpkg.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(ZANDOR_DEB_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(ZANDOR_DEB_ARCH amd64)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ZANDOR_DEB_ARCH
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandor-app)
set(CPACK_PACKAGE_VERSION ${ZANDOR_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control software of the optical-laboratory tracer")
set(CPACK_PACKAGE_CONTACT "Zandor developers <zandor@kervanta.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZANDOR_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The instrument's components, monolithic: the app at the install folder, the
# system's drop-ins at their absolute paths, both staged (never the build machine's /etc).
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};app;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};system;/")
set(CPACK_PACKAGING_INSTALL_PREFIX ${ZANDOR_INSTALL_DIR})
# Staged through DESTDIR, where CPack takes the prefix from CPACK_INSTALL_PREFIX.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${ZANDOR_INSTALL_DIR})
# The package's own library is no dependency to look up.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/libhmi)
include(CPack)
