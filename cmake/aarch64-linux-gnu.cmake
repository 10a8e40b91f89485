# Cross build for AArch64 Linux with Debian's cross compiler, against the
# arm64 libraries unpacked into a sysroot folder by scripts/aarch64_sysroot.sh
# (scripts/cross_test.sh runs both). The machine's own packages play no part.
# Tests run under qemu user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELK_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VELK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELK_CROSS_TRIPLE}-g++)

set(VELK_AARCH64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../sysroot-aarch64" CACHE PATH
    "Folder filled by scripts/aarch64_sysroot.sh")
get_filename_component(VELK_AARCH64_SYSROOT "${VELK_AARCH64_SYSROOT}" ABSOLUTE)
if(NOT EXISTS "${VELK_AARCH64_SYSROOT}/usr/include")
  message(FATAL_ERROR "No AArch64 sysroot in ${VELK_AARCH64_SYSROOT}: run scripts/aarch64_sysroot.sh")
endif()
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELK_AARCH64_SYSROOT)

# Headers and libraries of the target come from the sysroot only; programs
# from the build machine.
set(CMAKE_SYSROOT "${VELK_AARCH64_SYSROOT}")
set(CMAKE_LIBRARY_ARCHITECTURE ${VELK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH "${VELK_AARCH64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VELK_AARCH64_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${VELK_AARCH64_SYSROOT}/usr/lib/${VELK_CROSS_TRIPLE}/pkgconfig:${VELK_AARCH64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# ctest and gtest_discover_tests run the test binaries through this; the
# loader and every library, libc included, come from the sysroot, never
# from the cross compiler's own root (two glibc builds mixed hang threaded
# programs).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${VELK_AARCH64_SYSROOT}")
