#!/usr/bin/env bash
# Configures and builds velk against the loopback test peers, with a short
# stall limit so that no test waits out the real one.
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake args...]
# BUILD_TARGETS in the environment builds only those targets (and what they need).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELK_DEFAULT_AUTH_ENDPOINT=http://127.0.0.1:50521 \
  -DVELK_DEFAULT_MODEL_ENDPOINT=http://127.0.0.1:50522 -DVELK_STALL_SECONDS=3 "$@" >/dev/null
# shellcheck disable=SC2086 # a list of target names
cmake --build "$dir" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
