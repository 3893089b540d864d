#!/usr/bin/env bash
# Builds everything with the tests and runs the whole suite, on a fresh
# machine too: first whatever it lacks is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/prerequisites.sh
cmake --workflow --preset test
