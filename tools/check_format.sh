#!/usr/bin/env bash
# Lists the C++ files of the repository that clang-format (with the tree's
# .clang-format) would change, and fails when there is any.  Only files
# that git tracks are read; nothing is changed.
#
# usage: tools/check_format.sh [CLANG_FORMAT]
#   CLANG_FORMAT: the program to use (default: clang-format on PATH).
# Exit status 0: every file is formatted; 1: some are not (each is named,
# with `clang-format -i FILE` to mend it); 2: clang-format is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${1:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "check_format: $format not found (Debian package clang-format; tools/prerequisites.sh installs it)" >&2
  exit 2
fi

unformatted=()
while IFS= read -r -d '' file; do
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.cc')

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check_format: ${#unformatted[@]} file(s) not formatted as .clang-format says ($("$format" --version)):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "mend each with: $format -i FILE" >&2
  exit 1
fi
echo "check_format: every C++ file is formatted"
