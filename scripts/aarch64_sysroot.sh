#!/usr/bin/env bash
# Fills a folder with the AArch64 libraries and headers that velk and its
# tests build against, unpacked from Debian's arm64 packages. apt runs with
# a state and cache of the folder's own, so the machine's package database,
# architectures and installed packages stay as they are.
# Usage: scripts/aarch64_sysroot.sh SYSROOT
set -euo pipefail
root=${1:?usage: aarch64_sysroot.sh SYSROOT}
mkdir -p "$root"
root=$(cd "$root" && pwd)

packages=(
  libc6-dev libstdc++6
  libcurl4-openssl-dev libssl-dev libnghttp2-dev libsimdjson-dev nlohmann-json3-dev zlib1g-dev libbrotli-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
)
stamp=$root/.packages
if [[ -f $stamp && $(<"$stamp") == "${packages[*]}" ]]; then exit 0; fi

apt_state=$root/.apt
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/debs"
: >"$apt_state/status"  # nothing counts as installed: the whole closure is fetched
apt_arm64() {
  apt-get -q -o APT::Sandbox::User=root -o APT::Architecture=arm64 -o APT::Architectures::=arm64 \
    -o Dir::State::Lists="$apt_state/lists" -o Dir::State::status="$apt_state/status" \
    -o Dir::Cache="$apt_state/cache" "$@"
}
apt_arm64 update >/dev/null
# The closure of the packages, as apt would install it on an arm64 machine.
mapfile -t closure < <(apt_arm64 install -qq --print-uris --no-install-recommends "${packages[@]}" |
  sed -n "s/^'[^']*' \([^_ ]*\)_[^ ]*\.deb .*/\1/p")
(cd "$apt_state/debs" && rm -f ./*.deb && apt_arm64 download "${closure[@]}" >/dev/null)
for deb in "$apt_state/debs"/*.deb; do dpkg-deb -x "$deb" "$root"; done
echo "${packages[*]}" >"$stamp"
echo "aarch64 sysroot: ${#closure[@]} packages in $root"
