#!/usr/bin/env bash
# Compares `velk list` with a curl | jq | column pipeline, and with a bare
# curl that only fetches the reply, on a generated catalogue of MODELS
# models with BUILDS builds each, served from loopback
# at the built-in model endpoint of a velk built by scripts/build.sh, with no
# local management service, so that the built-in endpoint pair is used.
#
# Usage: bench/list_bench.sh [BUILD_DIR] [RUNS]   (MODELS, BUILDS from the environment)
# BASELINE=path/to/another/velk times that binary too and checks that its
# table is byte for byte the one this build prints.
# Runs itself in a private network namespace so that the fixed ports are its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
models=${MODELS:-10000}
builds=${BUILDS:-5}
port=50522

if [[ -z "${VELK_BENCH_INSIDE:-}" ]]; then
  for tool in jq column curl python3; do command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }; done
  if [[ ! -x /usr/bin/time ]]; then apt-get install -y time >/dev/null; fi
  [[ -x "$build/src/velk" ]] || scripts/build.sh "$build"
  exec unshare --net env VELK_BENCH_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A static file at the list path; the query is ignored by the file server.
mkdir -p "$work/www/api/v1/model/front-end"
python3 bench/gen_catalogue.py "$models" "$builds" >"$work/www/api/v1/model/front-end/list"
size=$(stat -c %s "$work/www/api/v1/model/front-end/list")
(cd "$work/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
url="http://127.0.0.1:$port/api/v1/model/front-end/list?index=1&limit=10000"
for _ in $(seq 100); do curl -sf -o /dev/null "$url" && break; sleep 0.1; done

velk="$build/src/velk"
pipeline() {
  {
    printf 'Model\tPrecision\tChipset\tBackend\n-----\t---------\t-------\t-------\n'
    curl -s "$url" | jq -r '.data.models[] | .model_name as $m | (.performance_reference_info // [])[]
                           | [$m, .precision_name, .soc_name, .backend_name] | @tsv'
  } | column -t -s "$(printf '\t')"
}

# Same rows? Cells are split at runs of two or more blanks, which both
# layouts put between columns and no generated value holds.
"$velk" list >"$work/velk.txt"
pipeline >"$work/pipeline.txt"
cells() { sed -E 's/ {2,}/\t/g; s/[ \t]+$//' "$1"; }
if cmp -s "$work/velk.txt" "$work/pipeline.txt"; then
  layout="byte for byte the same"
elif cmp -s <(cells "$work/velk.txt") <(cells "$work/pipeline.txt"); then
  layout="the same rows and cells; the column layout differs:
$(diff <(head -3 "$work/velk.txt" | cat -A) <(head -3 "$work/pipeline.txt" | cat -A) | head -12)"
else
  echo "velk and the pipeline print different rows:" >&2
  diff <(cells "$work/velk.txt") <(cells "$work/pipeline.txt") | head -20 >&2
  exit 1
fi

# Wall seconds to the millisecond: the bare fetch takes a few tens of them.
baseline=${BASELINE:-}
if [[ -n "$baseline" ]]; then
  "$baseline" list >"$work/baseline.txt"
  if cmp -s "$work/velk.txt" "$work/baseline.txt"; then
    echo "baseline: byte for byte the same table ($(wc -c <"$work/velk.txt") bytes)"
  else
    echo "baseline prints a different table:" >&2
    cmp "$work/velk.txt" "$work/baseline.txt" >&2 || true
    exit 1
  fi
fi

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN {printf "%.3f", ns / 1e9}'
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
export -f pipeline
export url
velk_times=() pipe_times=() curl_times=() base_times=()
for _ in $(seq "$runs"); do
  velk_times+=("$(seconds "$velk" list)")
  if [[ -n "$baseline" ]]; then base_times+=("$(seconds "$baseline" list)"); fi
  pipe_times+=("$(seconds bash -c pipeline)")
  curl_times+=("$(seconds curl -s -o /dev/null "$url")")
done
velk_median=$(printf '%s\n' "${velk_times[@]}" | median)
pipe_median=$(printf '%s\n' "${pipe_times[@]}" | median)
curl_median=$(printf '%s\n' "${curl_times[@]}" | median)
/usr/bin/time -v "$velk" list 2>"$work/v" >/dev/null
rss_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/v")

echo "catalogue: $models models x $builds builds, $size bytes of JSON, $(($(wc -l <"$work/velk.txt") - 2)) rows"
echo "output: $layout"
echo "velk list   runs: ${velk_times[*]}  median ${velk_median}s"
echo "pipeline    runs: ${pipe_times[*]}  median ${pipe_median}s"
echo "bare curl   runs: ${curl_times[*]}  median ${curl_median}s"
if [[ -n "$baseline" ]]; then
  base_median=$(printf '%s\n' "${base_times[@]}" | median)
  /usr/bin/time -v "$baseline" list 2>"$work/bv" >/dev/null
  base_rss_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/bv")
  echo "baseline    runs: ${base_times[*]}  median ${base_median}s"
  awk -v p="$pipe_median" -v c="$curl_median" -v b="$base_median" -v r="$base_rss_kb" -v s="$size" 'BEGIN {
    printf "baseline / pipeline: %.3f, / bare curl: %.2f, peak RSS %.1f MiB = %.2f x the reply\n",
      b / p, b / c, r / 1024, r * 1024 / s
  }'
fi
awk -v p="$pipe_median" -v c="$curl_median" -v v="$velk_median" 'BEGIN {
  printf "velk / pipeline: %.3f (goal: at most 0.15)\n", v / p
  printf "velk / bare curl: %.2f (goal: at most 5)\n", v / c
}'
awk -v r="$rss_kb" -v s="$size" 'BEGIN {printf "velk peak RSS: %.1f MiB = %.2f x the reply (goal: at most 2.5x)\n", r / 1024, r * 1024 / s}'
