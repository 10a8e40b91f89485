#!/usr/bin/env bash
# Installs the Debian packages that building and testing velk need, and any
# further packages named on the command line; only what is missing.
# Usage: scripts/setup.sh [PACKAGE...]
set -euo pipefail

# libsimdjson-dev cannot be installed for two architectures at once. The
# cross build asks for its :arm64 copy, which takes the place of the
# machine's own; named with the machine's architecture, the latter is told
# apart from it and brought back by any other run of this script.
simdjson="libsimdjson-dev:$(dpkg --print-architecture)"
for p in "$@"; do
  if [[ $p == libsimdjson-dev:* ]]; then simdjson=""; fi
done
packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev ${simdjson:+"$simdjson"}
  libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev libbrotli-dev libzstd-dev
  bash bash-completion zsh fish tmux procps curl jq bsdextrautils openssl iproute2 util-linux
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
