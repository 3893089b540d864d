#!/usr/bin/env bash
# Builds the programs and runs quelvint on examples/leaf.in, on a fresh
# machine too: first whatever it lacks is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/prerequisites.sh
cmake --workflow --preset example
