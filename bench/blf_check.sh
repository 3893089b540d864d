#!/usr/bin/env bash
# Run after touching spring/.  Reads the machine code of the bending line for
# packed double arithmetic (x and y, or two lines, in one register: the
# store-forwarding stall described at the head of spring/blf.cpp), then
# times one line, and lines integrated together, against a bare loop of 65
# dependent sine-cosine pairs and prints the ratios (bench/blf_floor.cpp).
#   bench/blf_check.sh [ROUNDS]   (40)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null && cmake --build --preset bench --target blf_floor >/dev/null
obj=build/bench/CMakeFiles/quelvint_spring.dir/spring/blf.cpp.o
status=0
packed=$(objdump -d --no-show-raw-insn -C "$obj" | grep -E '[[:space:]]((add|sub|mul|div)pd|movupd|unpck[lh]pd)[[:space:]]' || true)
if [ -n "$packed" ]; then
  echo "spring/blf.cpp: packed arithmetic in the bending line:"
  echo "$packed" | head -n 8
  status=1
else
  echo "spring/blf.cpp: scalar arithmetic only"
fi
build/bench/bench/blf_floor "${1:-40}"
exit $status
