# The instrument's build: AArch64 Linux (Debian 12), with Debian's cross compiler
# (crossbuild-essential-arm64) and the arm64 development packages installed through
# multiarch (tools/install-deps --cross arm64). No sysroot: the arm64 headers and
# libraries live beside the host's, in /usr/include/aarch64-linux-gnu and
# /usr/lib/aarch64-linux-gnu. Build tools (the Thrift compiler) stay the host's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config of the arm64 packages")

# Test programs (and GoogleTest's discovery of their cases) run under user-mode QEMU.
find_program(ZANDOR_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZANDOR_QEMU_AARCH64})

# Programs are the host's; libraries, headers and packages only the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
