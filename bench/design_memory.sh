#!/usr/bin/env bash
# quelvint-design on long sweeps: its peak resident memory, and its outputs
# (console table, standard error and the two together, JSON, CSV, SVG chart,
# --found) byte for byte against another build of the program.
#   bench/design_memory.sh [--against PROGRAM] [JOBS [POINTS...]]
#     (0: every hardware thread; 100000 1000000)
# PROGRAM=... measures another build's memory instead of this tree's.
# The sweeps are evaluations of the example spring along xu, as a line of
# POINTS values up to 100,000 (the most one axis takes), beyond as a map of
# xu and ax, sqrt(POINTS) values each.  With --against, the design examples, the test files and a
# 10,000-point sweep, a line and a map, are run by both and compared first.
set -euo pipefail
cd "$(dirname "$0")/.."
against=
if [ "${1:-}" = --against ]; then
  against=$(realpath "$2")
  shift 2
fi
jobs=${1:-0}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
cmake --preset release >/dev/null && cmake --build --preset release --target quelvint-design >/dev/null
cmake --preset bench >/dev/null && cmake --build --preset bench --target peak_rss >/dev/null
program=${PROGRAM:-$PWD/build/release/quelvint-design}
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# A sweep of the example spring: xu over `points` values, or over a map of
# `points` x `second` values of xu and ax.
sweep() {
  local points=$1 second=${2:-} task=${3:-evaluate} from=${4:--2.1} to=${5:--1.8}
  cat <<TOML
[[design]]
name = "example, $points points"
task = "$task"
$([ "$task" != period ] || echo "period = 15.0")
xu = -1.9242659032454164
yu = -0.7081200410202891
wu = 30.0
xo = 7.625
yo = -0.71
wo = -30.0
fl = 10.0
ax = 45.0
fk = 64.0
wi = 2.5
th = 0.05
em = 2.1e6
xki = -0.01
yki = 0.0
di = 11.84

[design.sweep]
xu = { from = $from, to = $to, steps = $((points - 1)) }
TOML
  [ -z "$second" ] || echo "ax = { from = 40.0, to = 50.0, steps = $((second - 1)) }"
}

# Every output of one run, in folder $2, by program $1 on file $3.
run_all() {
  local prog=$1 dir=$2 file=$3
  mkdir -p "$dir"
  (cd "$dir" && "$prog" --jobs "$jobs" --json out.jsonl --csv out.csv --svg out.svg --found found.toml "$file" \
     >console.txt 2>stderr.txt; echo "exit $?" >>stderr.txt) || true
  # The console and standard error in one file, as a terminal shows them.
  (cd "$dir" && "$prog" --jobs "$jobs" --no-svg "$file" >combined.txt 2>&1) || true
}

if [ -n "$against" ]; then
  sweep 10000 >"$work/line10k.toml"
  sweep 100 100 >"$work/map10k.toml"
  sweep 300 "" period >"$work/period300.toml"
  # Far from the astatic point: points without a period, solves that fail.
  sweep 2000 "" evaluate -6.0 4.0 >"$work/wide2000.toml"
  sweep 40 40 evaluate -6.0 4.0 >"$work/widemap.toml"
  # Sensitivities and travels of every point: more text after the rows
  # than the console takes in one piece.
  { sweep 100 "" sensitivities; echo; sweep 60 "" travel | sed 's/^name = .*/name = "travel"/'; } >"$work/sens100.toml"
  files=(examples/design/*.toml tests/fuzz/corpus/design_file/*.toml "$work/sens100.toml" "$work/line10k.toml" "$work/map10k.toml" "$work/period300.toml"
         "$work/wide2000.toml" "$work/widemap.toml")
  same=0 differ=0
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    name=$(basename "$f" .toml)
    run_all "$program" "$work/new/$name" "$(realpath "$f")"
    run_all "$against" "$work/old/$name" "$(realpath "$f")"
    if diff -r "$work/old/$name" "$work/new/$name" >/dev/null; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "differs: $f"
      diff -r "$work/old/$name" "$work/new/$name" | head -5
    fi
  done
  echo "outputs compared on ${#files[@]} files: $same the same byte for byte, $differ different"
fi

for points in "${sizes[@]}"; do
  if [ "$points" -le 100000 ]; then
    sweep "$points" >"$work/sweep.toml"
  else
    side=$(python3 -c "import math; print(math.isqrt($points))")
    sweep "$side" "$side" >"$work/sweep.toml"
    points=$((side * side))
  fi
  start=$(date +%s%N)
  build/bench/bench/peak_rss "$work" "$program" --jobs "$jobs" --no-svg "$work/sweep.toml" >/dev/null 2>"$work/stderr" || true
  end=$(date +%s%N)
  printf '%8d points, console only, --jobs %s: %s (%d ms)\n' "$points" "$jobs" "$(tail -n 1 "$work/stderr")" $(((end - start) / 1000000))
  start=$(date +%s%N)
  build/bench/bench/peak_rss "$work" "$program" --jobs "$jobs" --json out.jsonl --csv out.csv --svg out.svg \
    --found found.toml "$work/sweep.toml" >/dev/null 2>"$work/stderr" || true
  end=$(date +%s%N)
  sizes_out=$(cd "$work" && du -ch out.jsonl out.csv out.svg found.toml 2>/dev/null | tail -n 1 | cut -f1 || true)
  rm -f "$work"/out.* "$work/found.toml"
  printf '%8d points, every output (%s of files), --jobs %s: %s (%d ms)\n' "$points" "$sizes_out" "$jobs" \
    "$(tail -n 1 "$work/stderr")" $(((end - start) / 1000000))
done
