#!/usr/bin/env bash
# Times replies whose envelope holds many keys besides its own, for each
# count of KEYS: `velk node -l` against a node list reply, and `velk login`
# against a sign-in reply, served from loopback on the ports of a velk built
# by scripts/build.sh. Reading a reply should cost time roughly linear in its
# size, whatever its shape.
#
# Usage: bench/many_keys_bench.sh [BUILD_DIR] [RUNS]   (KEYS from the environment,
# blank-separated; default "100000 200000")
# BASELINE=path/to/another/velk times that binary too.
# Runs itself in a private network namespace so that the fixed ports are its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
counts=${KEYS:-100000 200000}

if [[ -z "${VELK_BENCH_INSIDE:-}" ]]; then
  command -v python3 >/dev/null || { echo "needs python3" >&2; exit 1; }
  [[ -x "$build/src/velk" ]] || scripts/build.sh "$build"
  exec unshare --net env VELK_BENCH_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# Answers every request on PORT with the file BODY, status 200.
serve() {
  python3 - "$1" "$2" 2>/dev/null <<'EOF' &
import http.server, sys
port, path = int(sys.argv[1]), sys.argv[2]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def answer(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        body = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_GET = do_POST = do_DELETE = answer
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
EOF
  servers+=($!)
}

# An envelope with COUNT keys of its own before "data", which is DATA.
envelope() {
  python3 -c '
import sys
count, data = int(sys.argv[1]), sys.argv[2]
sys.stdout.write("{\"code\":200," + "".join("\"k%06d\":%d," % (i, i % 10) for i in range(count)) + "\"data\":" + data + "}")
' "$1" "$2"
}

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN {printf "%.3f", ns / 1e9}'
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

binaries=("$build/src/velk")
if [[ -n "${BASELINE:-}" ]]; then binaries+=("$BASELINE"); fi

# The local service's answer during a sign-in: the endpoint pair (the
# account request looks at the status alone).
echo '{"code":200,"data":{"auth_endpoint":"http://127.0.0.1:50521","model_endpoint":"http://127.0.0.1:50522"}}' \
  >"$work/ok"
serve 50511 "$work/local"
serve 50521 "$work/auth"
for port in 50511 50521; do
  for _ in $(seq 100); do (: >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
done
for count in $counts; do
  envelope "$count" '[{"endpoint":"kobu.example:9","connect":true,"enable":true}]' >"$work/nodes"
  envelope "$count" '{"access_token":"t"}' >"$work/signin"
  size=$(stat -c %s "$work/nodes")
  for velk in "${binaries[@]}"; do
    # The node list from the local service.
    cp "$work/nodes" "$work/local"
    "$velk" node -l | grep -q kobu.example || { echo "$velk node -l: no table" >&2; exit 1; }
    node_times=()
    for _ in $(seq "$runs"); do node_times+=("$(seconds "$velk" node -l)"); done
    # The sign-in at the authentication endpoint; the local service takes the account.
    cp "$work/ok" "$work/local"
    cp "$work/signin" "$work/auth"
    "$velk" login -u user -p word | grep -q "Login successfully." || { echo "$velk login: not signed in" >&2; exit 1; }
    login_times=()
    for _ in $(seq "$runs"); do login_times+=("$(seconds "$velk" login -u user -p word)"); done
    printf '%s: %d keys, %d bytes: node -l median %ss (runs %s), login median %ss (runs %s)\n' \
      "$velk" "$count" "$size" "$(printf '%s\n' "${node_times[@]}" | median)" "${node_times[*]}" \
      "$(printf '%s\n' "${login_times[@]}" | median)" "${login_times[*]}"
  done
done
