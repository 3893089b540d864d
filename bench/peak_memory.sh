#!/usr/bin/env bash
# Peak resident memory of whole runs of generated option-1 files of growing
# length.  At most a window of lines is in flight, so the peak does not grow
# with the length of the file.  The console and leaf.out go to /dev/null.
#   bench/peak_memory.sh [JOBS [LINES...]]   (0: every hardware thread; 10000 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-0}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
cmake --preset bench >/dev/null && cmake --build --preset bench --target make_leaf_in peak_rss >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s /dev/null "$work/leaf.out"
for lines in "${sizes[@]}"; do
  build/bench/bench/make_leaf_in "$lines" evaluate > "$work/leaf.in"
  start=$(date +%s%N)
  # The run's own warnings share standard error with peak_rss's last line.
  build/bench/bench/peak_rss "$work" "$PWD/build/release/quelvint" --jobs "$jobs" >/dev/null 2>"$work/stderr"
  peak=$(tail -n 1 "$work/stderr")
  end=$(date +%s%N)
  printf '%8d lines, --jobs %s: %s (%d ms)\n' "$lines" "$jobs" "$peak" $(((end - start) / 1000000))
done
