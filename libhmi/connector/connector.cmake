# The connector's link needs: rabbitmq-c for the broker, Boost's header-only UUIDs.
pkg_check_modules(RABBITMQ REQUIRED IMPORTED_TARGET librabbitmq)
find_package(Boost REQUIRED)
target_link_libraries(hmi PUBLIC PkgConfig::RABBITMQ Boost::headers)
