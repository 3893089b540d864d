#!/usr/bin/env bash
# The linters of what is not C++ (tools/check_format.sh checks that).  Each
# part is self-contained: it says what it checked, or why it could not, and
# the script fails when any part found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Python: flake8 on the Python files, as .flake8 says, with Debian's
# interpreter, which python3-flake8 (tools/prerequisites.sh) installs it for.
lint_python() {
  if ! /usr/bin/python3 -m flake8; then
    echo "lint: flake8 found the faults above (.flake8 says what it checks)" >&2
    return 1
  fi
  echo "lint: the Python files are clean"
}
lint_python || status=1

# JavaScript: the explorer's page (explore/page/, ES modules) by ESLint,
# pinned with its lock file in tools/package.json and installed from it
# into tools/node_modules/ when that is missing or older than the lock.
# Node is no prerequisite of the build: without it this part is skipped.
lint_javascript() {
  if ! command -v node >/dev/null 2>&1; then
    echo "lint: node is not installed: the page's JavaScript is not linted (ESLint runs where node is)"
    return 0
  fi
  local eslint=tools/node_modules/.bin/eslint
  if [ ! -x "$eslint" ] || [ tools/package-lock.json -nt tools/node_modules/.package-lock.json ]; then
    if ! command -v npm >/dev/null 2>&1; then
      echo "lint: node is installed but npm is not: ESLint cannot be installed, the page's JavaScript is not linted"
      return 0
    fi
    echo "lint: installing ESLint as tools/package-lock.json pins it"
    npm ci --prefix tools --no-audit --no-fund --loglevel=error
  fi
  "$eslint" --config tools/eslint.config.js --max-warnings 0 explore/page && echo "lint: explore/page: ESLint clean"
}
lint_javascript || status=1

exit "$status"
