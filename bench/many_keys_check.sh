#!/usr/bin/env bash
# Fails when reading a reply of many keys grows far worse than linearly: runs
# bench/many_keys_bench.sh for SMALL and LARGE keys (ten times as many) and
# bounds, for `velk node -l` and `velk login` each, the ratio of their median
# times. Linear reading keeps it below 10 (the fixed start-up cost of a run
# only lowers it; on a loaded machine it measured 2.5 to 4); reading that
# searches every earlier key measured 55 to 100. MAX_RATIO sits between, twice
# the linear ceiling. A run that takes past MAX_SECONDS in all fails too:
# quadratic reading spends close to a minute on each read of LARGE keys.
#
# Usage: bench/many_keys_check.sh [BUILD_DIR]   (a build made by scripts/build.sh)
# SMALL, LARGE, RUNS, MAX_RATIO and MAX_SECONDS from the environment override
# the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
small=${SMALL:-20000}
large=${LARGE:-200000}
max_ratio=${MAX_RATIO:-20}
max_seconds=${MAX_SECONDS:-180}

out=$(BASELINE='' KEYS="$small $large" timeout "$max_seconds" bench/many_keys_bench.sh "$build" "${RUNS:-3}") || {
  printf '%s\n' "$out"
  echo "many keys: the bench failed or took more than $max_seconds s" >&2
  exit 1
}
printf '%s\n' "$out"
# The bench's lines read "VELK: COUNT keys, SIZE bytes: node -l median Ts (...), login median Ts (...)".
awk -v small="$small" -v large="$large" -v max="$max_ratio" '
  function median(what) {
    if (!match($0, what " median [0-9.]+s")) return -1
    return substr($0, RSTART + length(what) + 8, RLENGTH - length(what) - 9)
  }
  / keys, / { count = $2; node[count] = median("node -l"); login[count] = median("login") }
  function judge(what, t) {
    if (!(small in t) || !(large in t) || t[small] <= 0) {
      printf "many keys: no time for %s\n", what
      return 1
    }
    ratio = t[large] / t[small]
    printf "many keys: %s %d keys in %.1f times the time of %d (at most %s)\n", what, large, ratio, small, max
    return ratio > max
  }
  END { failed = judge("node -l", node) + judge("login", login); exit failed != 0 }
' <<<"$out" || {
  echo "many keys: reading grows faster than the count of keys" >&2
  exit 1
}
