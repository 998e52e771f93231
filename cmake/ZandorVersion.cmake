# The package's version, ZANDOR_PACKAGE_VERSION: the latest entry of the package's
# changelog, as Debian's tools read it. Read before the folders, whose install step
# holds its version floor to it.
file(STRINGS ${PROJECT_SOURCE_DIR}/package/changelog zandor_changelog_top LIMIT_COUNT 1)
string(REGEX REPLACE "^zandor-app \\(([^)]+)\\).*" "\\1" zandor_changelog_version "${zandor_changelog_top}")
# Read anew at every configure, never cached, and a change of the changelog configures
# again: a build folder made before a new entry would otherwise build the old version.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog)
set(ZANDOR_PACKAGE_VERSION ${zandor_changelog_version})
