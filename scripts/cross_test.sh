#!/usr/bin/env bash
# Cross-builds velk and its tests for AArch64 Linux and runs the whole suite
# under qemu user-mode emulation. The test binaries go through the emulator
# by CMake's cross-compiling emulator; the programs they spawn (velk, and
# velk again through a shell's PATH) by VELK_TEST_EMULATOR (see
# tests/support/emulator.h), so the kernel's binfmt_misc is not needed.
# Usage: scripts/cross_test.sh [BUILD_DIR] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-aarch64}
shift || true

# The native tools (CMake, Ninja, shells for the completion tests, ...), the
# AArch64 compiler and the emulator; the AArch64 libraries go into a sysroot
# folder of the build's own, so the machine's packages stay as they are.
scripts/setup.sh crossbuild-essential-arm64 qemu-user-static file
sysroot=$PWD/sysroot-aarch64
scripts/aarch64_sysroot.sh "$sysroot"

nice scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DVELK_AARCH64_SYSROOT="$sysroot" "$@"

# The program as it installs, which must be built for AArch64.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$dir" --prefix /usr >/dev/null
kind=$(file -L "$stage/usr/bin/velk")
if [[ $kind != *"ARM aarch64"* ]]; then
  echo "cross_test: the installed velk is not an AArch64 program: $kind" >&2
  exit 1
fi

VELK_TEST_EMULATOR="$(command -v qemu-aarch64-static) -L $sysroot"
export VELK_TEST_EMULATOR
echo "AArch64 test suite under $VELK_TEST_EMULATOR:"
# qemu-user can stall a guest now and then under load; a test that fails
# here runs once more, while the native and sanitizer runs allow no retry.
scripts/run_tests.sh "$dir" --repeat until-pass:2
