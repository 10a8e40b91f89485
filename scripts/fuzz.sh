#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ and runs each for a bounded time.
# Usage: scripts/fuzz.sh [SECONDS_EACH] [BUILD_DIR] [extra cmake args...]
#
# clang 19 from Debian builds them: clang 14 cannot compile libstdc++ 12's
# std::expected, which the whole code base returns. A finding stops the run
# with status 1 and leaves the input as fuzz-artifacts/<target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
dir=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))

scripts/setup.sh clang-19 libclang-rt-19-dev

CC=clang-19 CXX=clang++-19 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELK_FUZZ=ON -DVELK_BUILD_TESTS=OFF -DVELK_SANITIZE=address,undefined "$@" >/dev/null
nice cmake --build "$dir"

mkdir -p fuzz-artifacts
for target in "$dir"/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  # The seeds stay as committed; what the run finds goes to a scratch copy.
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  dict=()
  [[ -f fuzz/$name.dict ]] && dict=(-dict="fuzz/$name.dict")
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="fuzz-artifacts/$name-" \
    "${dict[@]}" "$corpus" 2>"$dir/$name.log" || {
    tail -n 60 "$dir/$name.log"
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$dir/$name.log" | sed "s/^/fuzz: $name /"
done
