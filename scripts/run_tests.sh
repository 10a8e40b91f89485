#!/usr/bin/env bash
# Runs a build's tests with ctest. The end-to-end tests bind fixed loopback
# ports, so one ctest runs them one at a time. Where a private network
# namespace can be had (as root), SHARDS ctests run side by side instead,
# each in a namespace of its own taking every SHARDS-th test: an end-to-end
# test spends most of its time waiting on its peers, not on a core.
# Usage: scripts/run_tests.sh BUILD_DIR [ctest args...]   (VELK_TEST_SHARDS, default 4)
set -euo pipefail
dir=$1
shift
shards=${VELK_TEST_SHARDS:-4}
run=(ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "$@")
if ((shards <= 1)) || ! unshare --net true 2>/dev/null; then
  exec "${run[@]}"
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((i = 1; i <= shards; i++)); do
  unshare --net sh -c 'ip link set lo up && exec "$@"' sh "${run[@]}" -I "$i,,$shards" >"$logs/$i" 2>&1 &
  pids+=("$!")
done
failed=0
for ((i = 1; i <= shards; i++)); do
  wait "${pids[i - 1]}" || failed=1
  cat "$logs/$i"
done
# One closing line for the shards together.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "ctest: %d passed, %d failed\n", total - failed, failed }' "$logs"/*
exit "$failed"
