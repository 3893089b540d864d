#!/usr/bin/env bash
# A new user's first contact, as README.md tells it: the repository's
# committed state cloned into a temporary folder, and there the README's
# commands run in the README's order.  Each command must stand in the README
# word for word (an indented line of its own, or `in backquotes`), after the
# one before it; what each leaves behind is checked before the next runs.
# The checks beyond the tests (--all) are HACKING.md's and the benchmark
# build is docs/benchmarks.md's, each in its document's order.
# The home folder is a temporary one too, so that the install into
# ~/.local stays inside the temporary folder; its bin is on the PATH, as
# Debian's default ~/.profile puts it there.
#
# The suite itself (cmake --workflow --preset test) is not run by default:
# it is the command .ci/run runs, in a fresh clone of its own.
#
# usage: readme_commands.sh [--all] [REPOSITORY]
#   REPOSITORY: what to clone (default: the repository holding this script);
#               its HEAD is cloned, so uncommitted changes are not tried.
#   --all:      also the test workflow, and the checks beyond the tests
#               (sanitize workflow, fuzz build and a one-minute fuzz run, as
#               HACKING.md gives them; the benchmark build, as
#               docs/benchmarks.md gives it) whose tools are installed.
# Exit status 0: every command ran and left what it should; 1: one did not
# (the command, its output and the failed check on standard error).
set -uo pipefail

all=0
if [ "${1:-}" = "--all" ]; then
  all=1
  shift
fi
repo=${1:-$(git -C "$(dirname "$0")" rev-parse --show-toplevel)} || exit 1

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelvint-readme.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
# Open to all as a checkout usually is: some tests run the program as the
# user nobody, who must reach it.
chmod 755 "$tmp"
clone=$tmp/quelvint
if ! git clone --quiet "$repo" "$clone"; then
  echo "FAIL: git clone $repo" >&2
  exit 1
fi
cd "$clone" || exit 1
echo "clone of $repo at $(git log -1 --format='%h %s')"

export HOME=$tmp/home
mkdir -p "$HOME"
export PATH=$HOME/.local/bin:$PATH
unset MANPATH
export MANPAGER=cat
reference=$clone/tests/data/reference

die() {
  echo "FAIL: $*" >&2
  exit 1
}

# The document whose commands run next, and the line of the last one run.
doc=README.md
last_line=0
# The commands from here on are those of document FILE, in its order.
commands_of() {
  doc=$1
  last_line=0
}

# The first line of the document from line FROM on (default 1) that gives
# the command, or nothing.
readme_line() {
  awk -v c="$1" -v from="${2:-1}" 'NR >= from && ($0 == "    " c || index($0, "`" c "`")) { print NR; exit }' "$doc"
}

step=0
# Runs one command of the document from the clone's top folder (in FOLDER,
# when given after it), its output in a log of its own.
readme() {
  local cmd=$1 dir=${2:-$clone}
  local line
  line=$(readme_line "$cmd" "$last_line")
  if [ -z "$line" ]; then
    [ -n "$(readme_line "$cmd")" ] && die "$doc gives '$cmd' only before line $last_line, the command run before it"
    die "$doc does not give the command: $cmd"
  fi
  last_line=$line
  step=$((step + 1))
  log=$tmp/step$step.log
  local start=$SECONDS
  if ! (cd "$dir" && bash -c "$cmd") >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "$doc line $line: '$cmd' failed"
  fi
  echo "ok $step  $((SECONDS - start)) s  $doc:$line  $cmd"
}
same() {  # file, expected file, what
  cmp -s "$1" "$2" || die "$3: ${1#"$clone"/} is not ${2#"$clone"/}"
}
# A README command that needs a tool the README names as optional.
optional() {  # tool, command
  if command -v "$1" >/dev/null 2>&1; then
    readme "$2"
  else
    echo "skipped (no $1): $2"
  fi
}

# --- Prerequisites: the packages are there (installing is not for a test) -------
apt_line=$(grep -m1 '^    sudo apt-get install ' README.md) || die "README.md has no apt-get install line"
missing=()
for pkg in ${apt_line#    sudo apt-get install }; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] || die "the README's prerequisites are not installed: ${missing[*]}"
echo "ok    prerequisites installed: ${apt_line#    sudo apt-get install }"

# --- Build and run the examples -----------------------------------------------------
release=$clone/build/release
readme "tools/example.sh"
grep -q "Option in effect: iopt=1" "$release/example/leaf.out" ||
  die "the example workflow left no report of examples/leaf.in in build/release/example/leaf.out"
same "$release/example/leaf.in" examples/leaf.in "the example workflow"
cp "$release/example/leaf.out" "$tmp/example.leaf.out"
# The README installs after the first workflow: everything is built by then.
cmake --install build/release --prefix "$tmp/after-example" >"$tmp/after-example.log" 2>&1 ||
  { tail -n 20 "$tmp/after-example.log" >&2; die "cmake --install right after the example workflow failed"; }
echo "ok    cmake --install right after it"
readme "cmake --workflow --preset example-astatic"
same "$release/example-astatic/leaf.out" "$reference/astatic_opt2/leaf.out" "the astatic example"
readme "cmake --workflow --preset example-arc"
same "$release/example-arc/leaf.out" "$reference/astatic_opt3/leaf.out" "the arc example"
readme "cmake --preset release -DQUELVINT_INPUT=examples/astatic/leaf.in && cmake --build --preset input"
same "$release/input/leaf.out" "$reference/astatic_opt2/leaf.out" "the build's run of a leaf.in of one's own"
# The same with an absolute path that has a blank in it; then the first
# example again: the input given last must not stick to it.
mkdir -p "$tmp/own input"
cp examples/arc/leaf.in "$tmp/own input/leaf.in"
(cmake --preset release -DQUELVINT_INPUT="$tmp/own input/leaf.in" && cmake --build --preset input) \
  >"$tmp/absolute.log" 2>&1 || { tail -n 40 "$tmp/absolute.log" >&2; die "QUELVINT_INPUT with an absolute path failed"; }
same "$release/input/leaf.out" "$reference/astatic_opt3/leaf.out" "QUELVINT_INPUT with an absolute path"
echo "ok    the same with an absolute path holding a blank"
rm "$release/example/leaf.out"
cmake --workflow --preset example >"$tmp/again.log" 2>&1 || { tail -n 40 "$tmp/again.log" >&2; die "the example workflow, run again, failed"; }
same "$release/example/leaf.out" "$tmp/example.leaf.out" "the example workflow after the others"
echo "ok    cmake --workflow --preset example again: still examples/leaf.in"

# --- Run all tests ------------------------------------------------------------------
if [ $all = 1 ]; then
  readme "tools/test.sh"
else
  [ -n "$(readme_line "tools/test.sh")" ] || die "README.md does not give the test command"
  echo "not run here (.ci/run runs it; --all runs it here): tools/test.sh"
fi
[ -n "$(readme_line "tests/install/readme_commands.sh")" ] || die "README.md does not name this script"

# --- Install, and a program of one's own against the library ---------------------------
readme "cmake --install build/release --prefix ~/.local"
for f in bin/quelvint bin/quelvint-plot bin/quelvint-design bin/quelvint-explore share/man/man1/quelvint.1 share/man/man1/quelvint-plot.1 \
  share/man/man1/quelvint-design.1 share/man/man1/quelvint-explore.1 share/doc/quelvint/docs/api-http.md \
  share/doc/quelvint/docs/guide.md share/doc/quelvint/HACKING.md \
  share/doc/quelvint/README.md share/doc/quelvint/examples/leaf.in include/quelvint/quelvint.hpp \
  include/quelvint/physical.hpp include/quelvint/workshop.hpp lib/libquelvint_physical.a lib/libquelvint_workshop.a \
  lib/cmake/quelvint/quelvintConfig.cmake; do
  [ -e "$HOME/.local/$f" ] || die "the install left no ~/.local/$f"
done
# man finds the installed pages through the PATH.
readme "man quelvint"
grep -q "^EXIT STATUS" "$log" || die "man quelvint did not show the installed page"
readme "man quelvint-plot"
grep -q "^EXIT STATUS" "$log" || die "man quelvint-plot did not show the installed page"
readme 'cmake -S examples/api -B build/api -DCMAKE_PREFIX_PATH="$HOME/.local" && cmake --build build/api && build/api/evaluate_example'
# The figure the README quotes is the one the program prints.
quoted=$(grep -o '`fr^2 = [^`]*`' README.md | head -1 | tr -d '`')
[ -n "$quoted" ] && grep -qxF "$quoted" "$log" || die "the API example does not print '$quoted' as the README says"

# --- A first run: the installed program in a folder of one's own ---------------------
# The README's example line, written as a user would copy it.
mkdir -p "$HOME/spring"
awk '/^Example \(`examples\/leaf.in`\):$/ { on = 1; next } on && /^    / { print substr($0, 5); next } on && NF { exit }' \
  README.md >"$HOME/spring/leaf.in"
same "$HOME/spring/leaf.in" examples/leaf.in "the README's example line"
readme "quelvint" "$HOME/spring"
same "$HOME/spring/leaf.out" "$tmp/example.leaf.out" "the installed quelvint"
readme "quelvint --help"
grep -q -- "--jobs" "$log" || die "quelvint --help does not list --jobs"
readme "quelvint-plot" "$HOME/spring"
grep -q '<g class="panel"' "$HOME/spring/leaf.svg" || die "the installed quelvint-plot drew no panel"

# --- From requirements to a build sheet: the installed design tool on the walk-through --
readme "quelvint-design --json seismometer.jsonl --found found.toml ~/.local/share/doc/quelvint/examples/design/seismometer_20s.toml" "$HOME/spring"
grep -q "tuning of design '20 s measured 19 s' by ax: tuned" "$log" || die "the walk-through's tuning did not tune"
# Each line the README says it prints, it prints.
awk '/^It prints, among the rest:$/ { on = 1; next } on && /^    / { print substr($0, 5); next } on && NF { exit }' \
  README.md >"$tmp/walk-through.said"
[ -s "$tmp/walk-through.said" ] || die "the README quotes no line of the walk-through's output"
while IFS= read -r said; do
  grep -qxF -- "$said" "$log" || die "the walk-through does not print, as the README says: $said"
done <"$tmp/walk-through.said"
grep -q "</svg>" "$HOME/spring/seismometer_20s.svg" || die "the walk-through wrote no build sheet"
[ "$(wc -l <"$HOME/spring/seismometer.jsonl")" -eq 5 ] || die "the walk-through's records are not one per design"
grep -q 'model = "physical"' "$HOME/spring/found.toml" || die "the walk-through's found designs lost their model"
readme "quelvint-design ~/.local/share/doc/quelvint/examples/design/calibrate_20s.toml" "$HOME/spring"
quoted=$(grep -o 'for 20 s set ax to [^`]* mdeg' README.md | head -1)
grep -qF "$quoted" "$log" || die "the calibration does not print '$quoted' as the README says"

# --- Checks beyond the tests, as HACKING.md gives them ---------------------------------
fuzz_run="mkdir -p build/fuzz/run-corpus && build/fuzz/tests/fuzz/run_fuzzer -max_len=2048 -max_total_time=60 build/fuzz/run-corpus tests/fuzz/corpus/run"
if [ $all = 1 ]; then
  commands_of HACKING.md
  readme "cmake --workflow --preset sanitize"
  optional clang++ "cmake --preset fuzz && cmake --build --preset fuzz"
  [ -x build/fuzz/tests/fuzz/run_fuzzer ] &&
    readme "$fuzz_run"
  commands_of docs/benchmarks.md
  if dpkg -s libbenchmark-dev >/dev/null 2>&1; then
    readme "cmake --preset bench && cmake --build --preset bench"
  else
    echo "skipped (no libbenchmark-dev): cmake --preset bench && cmake --build --preset bench"
  fi
else
  # Not run here, but given where --all finds them.
  commands_of HACKING.md
  for cmd in "cmake --workflow --preset sanitize" "cmake --preset fuzz && cmake --build --preset fuzz" "$fuzz_run"; do
    [ -n "$(readme_line "$cmd")" ] || die "HACKING.md does not give the command: $cmd"
  done
  commands_of docs/benchmarks.md
  [ -n "$(readme_line "cmake --preset bench && cmake --build --preset bench")" ] ||
    die "docs/benchmarks.md does not give the command: cmake --preset bench && cmake --build --preset bench"
fi

# Nothing of the above wrote into the source folders.
status=$(git status --porcelain)
[ -z "$status" ] || die "the commands wrote into the source folders: $status"
echo "the README's commands ran in order, and each left what it should ($SECONDS s)"
