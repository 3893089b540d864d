#!/usr/bin/env bash
# Checks that the optimised program prints exactly what the unoptimised (-O0)
# build prints, console, leaf.out and standard error, on generated batch files.
#   bench/compare_builds.sh [LINES]
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-10000}
cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
cmake --preset debug >/dev/null && cmake --build --preset debug >/dev/null
cmake --preset bench >/dev/null && cmake --build --preset bench --target make_leaf_in >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for mix in evaluate all; do
  for build in release debug; do
    mkdir -p "$work/$mix-$build"
    build/bench/bench/make_leaf_in "$lines" "$mix" > "$work/$mix-$build/leaf.in"
    (cd "$work/$mix-$build" && "$OLDPWD/build/$build/quelvint" > console.txt 2> stderr.txt)
  done
  for f in console.txt leaf.out stderr.txt; do
    if cmp -s "$work/$mix-release/$f" "$work/$mix-debug/$f"; then
      echo "$mix: $f identical ($(wc -c < "$work/$mix-release/$f") bytes)"
    else
      echo "$mix: $f DIFFERS"; status=1
    fi
  done
done
exit $status
