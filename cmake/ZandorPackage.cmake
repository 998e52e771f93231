# The instrument's install layout and its Debian package "zandor-app".
# The package is the install component "app", laid out below /opt/kervanta/zandor/
# (the program, libhmi.so beside it, the root-owned install step of update bundles,
# the default files under defaults/), and the component "system": the sudo rule in
# /etc/sudoers.d/zandor-app and the package's documents below /usr/share. The
# program's RUNPATH is its own folder, so it finds libhmi.so there without any loader
# configuration. The maintainer scripts (package/preinst, postinst, postrm) make the
# program's user "kervanta", its home and its working folder /var/lib/zandor, where
# the program writes; the install folder stays root's alone.
#   cmake --install <build> --component app --prefix /opt/kervanta/zandor
#   cmake --build <build> --target package      (zandor-app_<version>_<arch>.deb)

set(ZANDOR_INSTALL_DIR /opt/kervanta/zandor)
# ZANDOR_PACKAGE_VERSION: cmake/ZandorVersion.cmake, read before the folders.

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

# What Debian asks of every package: its copyright, its changelog (compressed the
# way Debian's tools do, without a time stamp), and the reasons for the warnings
# that the instrument's layout below /opt brings.
set(zandor_package_docs /usr/share/doc/zandor-app)
set(zandor_changelog ${PROJECT_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${zandor_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/package/changelog > ${zandor_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog
  VERBATIM)
add_custom_target(zandor_package_changelog ALL DEPENDS ${zandor_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/package/copyright ${zandor_changelog}
  DESTINATION ${zandor_package_docs} COMPONENT system)
install(FILES ${PROJECT_SOURCE_DIR}/package/lintian-overrides DESTINATION /usr/share/lintian/overrides
  RENAME zandor-app COMPONENT system)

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
# The long description below the summary, which CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zandor measures spectacle-frame rims, patterns and lenses with the tracer's
stylus, turns each measurement into a job, stores it and exchanges it with
laboratory hosts and edgers in the lens Data Communication Standard (DCS).
It shows its pages to the instrument's UX server through an AMQP broker.
.
The package installs the program, its library libhmi.so and its default
files below /opt/kervanta/zandor, the step that checks and installs an
update bundle from a USB stick, and the sudo rule of the program's user
kervanta, which it creates as a system user with the program's working
folder /var/lib/zandor. It starts nothing itself.")
set(CPACK_PACKAGE_CONTACT "Zandor developers <zandor@kervanta.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZANDOR_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs the system runs by name that a minimal Debian may lack (the shared
# libraries come from shlibdeps below): sudo for the root commands; gpgv (and
# dpkg's dpkg-deb) for the update bundles; apt to install; systemd for timedatectl, systemctl and
# reboot, systemd-sysv for shutdown; udev's udevadm for the barcode scanner; procps's
# pkill at exit; xdg-utils's xdg-open for the log files; adduser for the user.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "adduser, apt, gpgv, procps, sudo, systemd, systemd-sysv, udev, xdg-utils")
# The maintainer scripts make the user, its home and its working folder, and keep
# the install folder root's alone (preinst moves an earlier release's state out of
# it before anything is unpacked there); the sudo rule is a conffile, so that a
# local change survives a reinstall and is asked about on an upgrade.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/package/preinst
  ${PROJECT_SOURCE_DIR}/package/postinst ${PROJECT_SOURCE_DIR}/package/postrm
  ${PROJECT_SOURCE_DIR}/package/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped: the debug symbols stay in the build tree, not on the instrument.
set(CPACK_STRIP_FILES ON)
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
# /opt and /opt/kervanta are no folders of the package: dpkg removes a folder of a
# package's with its last package, and /opt is the system's. CPack lists every
# parent of the files, so the package leaves them out afterwards; preinst makes them
# when missing, before dpkg unpacks into them.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZandorPackageParents.cmake)
# What the package holds, built by `make package` without the tests and benchmarks.
add_custom_target(zandor_package_files DEPENDS zandor_package_changelog)
if(TARGET Zandor)
  add_dependencies(zandor_package_files Zandor)
endif()
if(TARGET hmi)
  add_dependencies(zandor_package_files hmi)
endif()
find_program(ZANDOR_PYTHON3 python3 REQUIRED)
set(CPACK_ZANDOR_PYTHON3 ${ZANDOR_PYTHON3})
include(CPack)
