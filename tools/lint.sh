#!/usr/bin/env bash
# The linters of the code that is not C++ (tools/check_format.sh checks the
# C++): flake8 on the Python files, as .flake8 says, with Debian's
# interpreter, which python3-flake8 (tools/prerequisites.sh) installs it for.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! /usr/bin/python3 -m flake8; then
  echo "lint: flake8 found the faults above (.flake8 says what it checks)" >&2
  exit 1
fi
echo "lint: the Python files are clean"
