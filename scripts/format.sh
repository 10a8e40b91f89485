#!/usr/bin/env bash
# Lays out every C++ file by .clang-format; with --check, changes nothing and
# fails naming the files that are not laid out so.
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/setup.sh clang-format
mapfile -t files < <(git ls-files -- '*.cc' '*.h')
if [[ ${1:-} == --check ]]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
