# Cross build for AArch64 Linux with Debian's cross compiler and the :arm64
# development packages installed through multiarch (scripts/cross_test.sh
# installs both). Tests run under qemu user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELK_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VELK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELK_CROSS_TRIPLE}-g++)

# Headers and libraries of the target come from the multiarch directories;
# the find_* calls look only there (and in the cross compiler's own root),
# programs only on the build machine.
set(CMAKE_LIBRARY_ARCHITECTURE ${VELK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${VELK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must see the arm64 .pc files only (and the architecture-
# independent ones), never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VELK_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# ctest and gtest_discover_tests run the test binaries through this. No
# "-L /usr/aarch64-linux-gnu": the binaries then find their loader and every
# library, libc included, in the multiarch directories of the :arm64 packages.
# Taking the loader from the cross compiler's root instead mixes two glibc
# builds (the cross one lags the multiarch one) and threaded programs hang.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
