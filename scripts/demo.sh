#!/usr/bin/env bash
# Builds velk against the bundled stand-in peers, starts them on loopback,
# runs each command once, and stops them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
scripts/build.sh build >/dev/null

work=$(mktemp -d)
trap 'kill "$peers" 2>/dev/null || true; wait "$peers" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/root"
build/tests/velk_demo_peers "$work/root" >"$work/peers.log" 2>&1 &
peers=$!
for _ in $(seq 50); do grep -q listening "$work/peers.log" 2>/dev/null && break; sleep 0.1; done

velk() { (cd "$work" && HOME="$work/home" "$OLDPWD/build/src/velk" "$@"); }
run() {
  printf '\n$ velk %s\n' "${*@Q}"
  velk "$@" || printf '(exit status %d)\n' "$?"
}

run --version
run list
run list yolo
run login -u demo -p wrong-password
run login -u demo -p demo123
run get -m yolov6l -p fp16 -c qcs8550 -b qnn2.23 -d models
ls -l "$work/models"
run get -m YOLOv6l -p INT8 -c "Qualcomm QCS6490" -b QNN2.23
ls -lR "$work/root"
run node -u ws://kobu.local:8080 -k demo-key
run node -l
run node -n
run node -l
