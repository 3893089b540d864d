#!/usr/bin/env bash
# quelvint-design's map on the physical model: POINTS (a square number, by
# default 1,000,000) evaluations of the example spring over xu and ax (the
# map of bench/design_memory.sh), the
# console table alone, on JOBS threads (0: every hardware thread); the CPU
# seconds, per point, and the peak resident memory, from /usr/bin/time.
#   bench/physical_map.sh [JOBS [POINTS]]
# PROGRAM=... measures another build instead of this tree's release build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-0}
points=${2:-1000000}
if [ -z "${PROGRAM:-}" ]; then
  cmake --preset release >/dev/null && cmake --build --preset release --target quelvint-design >/dev/null
fi
program=${PROGRAM:-$PWD/build/release/quelvint-design}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
side=$(python3 -c "import math; print(math.isqrt($points))")
# The example of examples/design/sweep.toml on the physical model, its
# axes widened to the map.
sed -e 's/^model = .*/model = "physical"/' -e '/^\[design.sweep\]/q' examples/design/sweep.toml >"$work/map.toml"
cat >>"$work/map.toml" <<TOML
xu = { from = -2.1, to = -1.8, steps = $((side - 1)) }
ax = { from = 40.0, to = 50.0, steps = $((side - 1)) }
TOML
/usr/bin/time -f '%U %S %e %M' -o "$work/time" "$program" --jobs "$jobs" --no-svg "$work/map.toml" >/dev/null
read -r user sys wall kb <"$work/time"
python3 - "$user" "$sys" "$wall" "$kb" "$((side * side))" "$jobs" <<'PY'
import sys
user, sys_, wall, kb, n, jobs = map(float, sys.argv[1:])
cpu = user + sys_
print(f"{int(n)} points, --jobs {int(jobs)}: {cpu:.1f} s of CPU ({1e6 * cpu / n:.0f} us a point), "
      f"{wall:.1f} s wall, peak {kb / 1024:.1f} MB")
PY
