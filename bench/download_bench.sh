#!/usr/bin/env bash
# Compares the downloader (through the download driver, local-dir layout)
# with `curl -s -o FILE URL` followed by `sync FILE` on the same loopback
# nginx, for a 10 MiB and a 2 GiB file: the downloader syncs its file before
# it reports it complete, so curl's copy is made as durable before its clock
# stops. Reports medians of RUNS runs (default 6):
#   - total wall time, and the streaming time the progress line reports
#     (from the tracker's start to its stop);
#   - the rest of the run: total minus streaming (the sync, the 1 s first
#     sleep, the 100 ms checks and the 250 ms redraw that ends the display);
#   - throughput of whole runs against curl+sync's, streaming throughput
#     against curl+sync's, and peak RSS of both.
# Usage: bench/download_bench.sh [BUILD_DIR]
# Serves in a private network namespace (the model port is a fixed one).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${RUNS:-6}
port=50522  # the built-in model endpoint of a test build
driver=$build/tests/velk_download_driver
[[ -x $driver ]] || scripts/build.sh "$build"

need=()
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || need+=(nginx)
command -v curl >/dev/null || need+=(curl)
[[ -x /usr/bin/time ]] || need+=(time)
if ((${#need[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# Installing needs the network; the rest runs without it.
if [[ -z ${VELK_BENCH_NETNS:-} ]]; then
  exec unshare --net env VELK_BENCH_NETNS=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  [[ -f $work/nginx.pid ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/tmp" "$work/out"
head -c $((10 * 1024 * 1024)) /dev/urandom >"$work/www/model_trellane_small.bin"
fallocate -l 2G "$work/www/model_trellane_big.bin" 2>/dev/null || truncate -s 2G "$work/www/model_trellane_big.bin"

cat >"$work/nginx.conf" <<EOF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
$([[ $(id -u) -eq 0 ]] && echo "user root;")
events {}
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
EOF
"$nginx_bin" -p "$work" -e "$work/error.log" -c "$work/nginx.conf"
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break || sleep 0.1; done

# Seconds in a duration text of the progress line: 1.5s, 850.5ms, 2m5.25s, 1h0m3.5s.
to_seconds() {
  awk -v d="$1" 'BEGIN {
    s = 0
    if (d ~ /ms$/) { sub(/ms$/, "", d); print d / 1000; exit }
    if (d ~ /(µs|us)$/) { sub(/(µs|us)$/, "", d); print d / 1e6; exit }
    if (d ~ /ns$/) { sub(/ns$/, "", d); print d / 1e9; exit }
    if (match(d, /^[0-9]+h/)) { s += substr(d, 1, RLENGTH - 1) * 3600; d = substr(d, RLENGTH + 1) }
    if (match(d, /^[0-9]+m/)) { s += substr(d, 1, RLENGTH - 1) * 60; d = substr(d, RLENGTH + 1) }
    sub(/s$/, "", d); print s + d
  }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

bench() {
  local name=$1 label=$2
  local url="http://127.0.0.1:$port/model_trellane_$name.bin"
  local bytes
  bytes=$(stat -c %s "$work/www/model_trellane_$name.bin")
  local -a v_total v_stream v_rss c_total c_rss
  run_velk() {
    rm -rf "$work/out"/*
    sync
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/time" "$driver" "$url" "$work/out" >"$work/driver.out"
    local total
    total=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
    cmp -s "$work/out/$name.bin" "$work/www/model_trellane_$name.bin" || { echo "driver: wrong file" >&2; exit 1; }
    local line stream
    line=$(sed 's/\x1b\[A\x1b\[K//g' <"$work/driver.out" | grep -a 'done! \[' | tail -1)
    stream=$(to_seconds "$(sed -E 's/.* in ([^];]+)[];].*/\1/' <<<"$line")")
    v_total+=("$total") v_stream+=("$stream") v_rss+=("$(tail -n 1 "$work/time")")
  }
  run_curl() {
    rm -rf "$work/out"/*
    sync
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/time" curl -s -o "$work/out/$name.bin" "$url"
    sync "$work/out/$name.bin"
    c_total+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')") c_rss+=("$(tail -n 1 "$work/time")")
  }
  # One of each to warm up, then the two in turns, each going first as often.
  run_velk
  run_curl
  v_total=() v_stream=() v_rss=() c_total=() c_rss=()
  for i in $(seq "$runs"); do
    if ((i % 2)); then
      run_velk
      run_curl
    else
      run_curl
      run_velk
    fi
  done
  rm -rf "$work/out"/*

  local vt vs vr ct cr
  vt=$(printf '%s\n' "${v_total[@]}" | median)
  vs=$(printf '%s\n' "${v_stream[@]}" | median)
  vr=$(printf '%s\n' "${v_rss[@]}" | median)
  ct=$(printf '%s\n' "${c_total[@]}" | median)
  cr=$(printf '%s\n' "${c_rss[@]}" | median)
  awk -v label="$label" -v b="$bytes" -v vt="$vt" -v vs="$vs" -v vr="$vr" -v ct="$ct" -v cr="$cr" 'BEGIN {
    mib = 1024 * 1024
    printf "%s (%.0f bytes), medians of '"$runs"' runs:\n", label, b
    printf "  velk:       total %.3f s, streaming %.3f s, sync and waits %.3f s, %.1f MiB/s, peak RSS %.1f MiB\n",
      vt, vs, vt - vs, (vs > 0 ? b / vs / mib : 0), vr / 1024
    printf "  curl+sync:  total %.3f s, %.1f MiB/s, peak RSS %.1f MiB\n", ct, (ct > 0 ? b / ct / mib : 0), cr / 1024
    if (vt > 0 && ct > 0) printf "  whole-run throughput velk/(curl+sync): %.3f\n", ct / vt
    if (vs > 0 && ct > 0) printf "  streaming throughput velk/(curl+sync): %.3f\n", ct / vs
  }'
  echo "  runs, velk total s:          ${v_total[*]}"
  echo "  runs, velk streaming s:      ${v_stream[*]}"
  echo "  runs, curl+sync total s:     ${c_total[*]}"
}

bench small "10 MiB file"
bench big "2 GiB file"
