#!/usr/bin/env bash
# Installs the Debian packages that building and testing velk need, and any
# further packages named on the command line; only what is missing.
# Usage: scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libnghttp2-dev nlohmann-json3-dev libsimdjson-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev libbrotli-dev libzstd-dev
  bash bash-completion zsh fish tmux procps curl jq bsdextrautils openssl ca-certificates iproute2 util-linux mount python3 python3-h2
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
