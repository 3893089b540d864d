#!/usr/bin/env bash
# The installed tree: `cmake --install` of a built tree into a fresh prefix,
# moved elsewhere afterwards (a package must not remember where it was put),
# then checked as a user meets it:
# - the programs run (quelvint gives the reference report of the astatic
#   example, quelvint-plot draws it, quelvint-design and quelvint-explore
#   are of the same version);
# - the manual pages of the four programs are where man looks, render
#   without a warning, document every option the program accepts, share one
#   table of input columns (the user guide's), and quelvint-design's names
#   every key of a design file, the fifteen values in the units of the input
#   columns;
# - the README, HACKING.md, every document of docs/ with its pictures, and the
#   examples are under share/doc/quelvint/, every link between them leads to
#   an installed file (and heading), and the README shows the API example as
#   it is;
# - the API example, built from the installed copy against the installed
#   package, prints the figures the installed program reports, to the
#   report's last digit;
# - a program on the physical model and the workshop (tests/install/models/),
#   built against the installed package, prints what the same program built
#   in the build tree prints, to the last bit.
#
# usage: install_test.sh BUILD_DIR SOURCE_DIR CMAKE CXX [FLAGS]
#   FLAGS: compiler and linker flags the library was built with that a
#   program linking it needs too (the sanitizers).
# Exit status 0: every check held; 1: a check failed (each is named on
# standard error); 77: all held but man is not installed, so the pages
# were not rendered.
set -uo pipefail

build=$1 source=$2 cmake=$3 cxx=$4 flags=${5:-}
reference=$source/tests/data/reference

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelvint-install.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$tmp/staged" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install $build" >&2
  exit 1
fi
mv "$tmp/staged" "$tmp/prefix"
prefix=$tmp/prefix
doc=$prefix/share/doc/quelvint

# --- the files, each a copy of its source -----------------------------------
same_as_source() {  # installed file, its source
  if [ ! -f "$1" ]; then
    fail "not installed: ${1#"$prefix"/}"
  elif ! cmp -s "$1" "$2"; then
    fail "${1#"$prefix"/} differs from ${2#"$source"/}"
  fi
}
same_as_source "$prefix/share/man/man1/quelvint.1" "$source/docs/man/quelvint.1"
same_as_source "$prefix/share/man/man1/quelvint-plot.1" "$source/docs/man/quelvint-plot.1"
same_as_source "$prefix/share/man/man1/quelvint-design.1" "$source/docs/man/quelvint-design.1"
same_as_source "$prefix/share/man/man1/quelvint-explore.1" "$source/docs/man/quelvint-explore.1"
# The documents: the README, HACKING.md and every one of docs/.
documents="README.md HACKING.md $(cd "$source" && ls docs/*.md)"
for f in $documents docs/example.png; do
  same_as_source "$doc/$f" "$source/$f"
done
# The anchors of a document's headings, as a Markdown page names them:
# lower case, punctuation dropped, blanks as hyphens (not in code blocks).
anchors() {
  awk '/^```/ { code = !code; next } !code && /^#+ / {
    h = tolower($0); sub(/^#+ +/, "", h); gsub(/[^a-z0-9 _-]/, "", h); gsub(/ /, "-", h); print h }' "$1"
}
# Every link of an installed document (pictures included) leads to a file of
# the installed tree, and to a heading of it when it names one.
for f in $documents; do
  [ -f "$doc/$f" ] || continue
  for link in $(grep -oE '\]\([^)]+\)' "$doc/$f" | sed 's/^](//; s/)$//' | sort -u); do
    case $link in http://* | https://* | mailto:*) continue ;; esac
    target=${link%%#*} anchor=
    [ "$target" != "$link" ] && anchor=${link#*#}
    if [ -z "$target" ]; then
      path=$doc/$f
    else
      path=$(dirname "$doc/$f")/$target
    fi
    if [ ! -e "$path" ]; then
      fail "$f links to $link, which is not installed"
    elif [ -n "$anchor" ] && ! anchors "$path" | grep -qxF -- "$anchor"; then
      fail "$f links to $link, but ${target:-$f} has no heading '$anchor'"
    fi
  done
done
for f in leaf.in astatic/leaf.in arc/leaf.in api/CMakeLists.txt api/main.cpp; do
  same_as_source "$doc/examples/$f" "$source/examples/$f"
done
# The README shows the API example whole: the C++ block after the command
# that builds it.
awk '/ -S examples\/api / { after = 1 } after && /^```cpp$/ { on = 1; next } on && /^```$/ { exit } on' \
  "$source/README.md" >"$tmp/readme.cpp"
cmp -s "$tmp/readme.cpp" "$source/examples/api/main.cpp" || fail "the README's C++ block is not examples/api/main.cpp"
for p in quelvint quelvint-plot quelvint-design quelvint-explore; do
  [ -x "$prefix/bin/$p" ] || fail "not installed: bin/$p"
done
# The public headers, every one of include/quelvint/ as it is in the source,
# and only they: the folders' own headers stay private.
headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
public=$(cd "$source/include" && find . -type f | sort | tr '\n' ' ')
[ "$headers" = "$public" ] || fail "the headers installed are '$headers', not include/'s '$public'"
for f in $public; do
  same_as_source "$prefix/include/$f" "$source/include/$f"
done
config=$(find "$prefix" -name quelvintConfig.cmake)
[ -n "$config" ] || fail "no quelvintConfig.cmake under the prefix"
if [ -n "$config" ] && grep -rlF -e "$build" -e "$source" "$(dirname "$config")" >"$tmp/paths"; then
  fail "the installed package names the build or source tree: $(tr '\n' ' ' <"$tmp/paths")"
fi

# --- the programs ---------------------------------------------------------------
version=$("$prefix/bin/quelvint" --version) || fail "quelvint --version failed"
for p in quelvint-design quelvint-explore; do
  other=$("$prefix/bin/$p" --version) || fail "$p --version failed"
  [ "$other" = "$p ${version#quelvint }" ] || fail "$p is of '$other', quelvint of '$version'"
done
mkdir "$tmp/astatic"
cp "$doc/examples/astatic/leaf.in" "$tmp/astatic/"
(cd "$tmp/astatic" && "$prefix/bin/quelvint" >stdout.txt) || fail "quelvint on the astatic example: exit status $?"
cmp -s "$tmp/astatic/stdout.txt" "$reference/astatic_opt2/stdout.txt" ||
  fail "installed quelvint: the console text of the astatic example is not the reference"
cmp -s "$tmp/astatic/leaf.out" "$reference/astatic_opt2/leaf.out" ||
  fail "installed quelvint: leaf.out of the astatic example is not the reference"
(cd "$tmp/astatic" && "$prefix/bin/quelvint-plot" >plot.txt) || fail "quelvint-plot on the astatic example: exit status $?"
grep -q '<g class="panel"' "$tmp/astatic/leaf.svg" 2>/dev/null || fail "quelvint-plot drew no panel"

# --- the manual pages -----------------------------------------------------------
have_man=1
command -v man >/dev/null 2>&1 || have_man=0
if [ $have_man = 1 ]; then
  pages="quelvint quelvint-plot quelvint-design quelvint-explore"
  for page in $pages; do
    file=$prefix/share/man/man1/$page.1
    # Rendered as man renders it for a terminal, with all of groff's warnings on:
    # each one is a fault of the page.
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings=w -E UTF-8 -l -Tutf8 -Z "$file" \
      >/dev/null 2>"$tmp/$page.warnings"
    [ -s "$tmp/$page.warnings" ] && fail "man -l $page.1 warns: $(cat "$tmp/$page.warnings")"
    # Plain text for the checks below: ASCII hyphens, no overstriking.
    LC_ALL=C MANWIDTH=200 man -l "$file" 2>/dev/null | col -bx >"$tmp/$page.txt"
    case $page in
      quelvint | quelvint-plot) own=(INPUT FILES) ;;
      quelvint-design) own=("DESIGN FILE" FILES) ;;
      quelvint-explore) own=() ;;
    esac
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "${own[@]}" "EXIT STATUS" EXAMPLES "SEE ALSO"; do
      grep -qx "$section" "$tmp/$page.txt" || fail "$page.1 has no section $section"
    done
    # The page man finds for the name, once the prefix's bin is on PATH.
    found=$(env -u MANPATH PATH="$prefix/bin:$PATH" man -w "$page" 2>/dev/null)
    [ "$found" = "$file" ] || fail "man -w $page with $prefix/bin on PATH finds '${found}', not the installed page"
  done
  # The text of one section of a rendered page, without its heading.
  section() { awk -v s="$2" '$0 == s { on = 1; next } /^[A-Z]/ { on = 0 } on' "$tmp/$1.txt"; }
  # Every option the program accepts, as its --help lists them, is in the
  # synopsis (short names aside) and explained under OPTIONS.
  for page in $pages; do
    "$prefix/bin/$page" --help >"$tmp/$page.help" || fail "$page --help failed"
    for opt in $(grep -oE -- '--[a-z][a-z-]*' "$tmp/$page.help" | sort -u); do
      section "$page" OPTIONS | grep -qE -- "(^|[ ,])$opt( |,|\$)" || fail "$page.1 does not explain $opt"
      section "$page" SYNOPSIS | grep -qF -- "$opt" || fail "$page.1's synopsis lacks $opt"
    done
    for opt in $(grep -oE -- '(^|[ ,])-[a-z]\b' "$tmp/$page.help" | tr -d ' ,' | sort -u); do
      section "$page" OPTIONS | grep -qE -- "(^| )$opt," || fail "$page.1 does not give the short option $opt"
    done
  done
  # One table of input columns in both pages, and it is the user guide's:
  # columns and field name of every row.
  # (The page sources are compared: groff spreads the blanks of a justified
  # line by how many lines came before.)
  for page in quelvint quelvint-plot; do
    awk '/^\.SH / { on = ($0 == ".SH INPUT") } on' "$prefix/share/man/man1/$page.1" >"$tmp/input.$page.1"
  done
  [ -s "$tmp/input.quelvint.1" ] && cmp -s "$tmp/input.quelvint.1" "$tmp/input.quelvint-plot.1" ||
    fail "the INPUT sections of quelvint.1 and quelvint-plot.1 differ"
  section quelvint INPUT >"$tmp/input.quelvint"
  sed -n 's/^| \([0-9]*\)\(–\([0-9]*\)\)\{0,1\} | `\([a-z]*\)` |.*/\1-\3 \4/p' "$source/docs/guide.md" |
    sed 's/- / /; s/-$//' >"$tmp/columns.readme"
  [ "$(wc -l <"$tmp/columns.readme")" -eq 16 ] || fail "docs/guide.md's table of input columns not found"
  while read -r cols name; do
    grep -qE "^ +$cols $name( |$)" "$tmp/input.quelvint" || fail "quelvint.1's INPUT lacks '$cols $name'"
  done <"$tmp/columns.readme"
  # Every figure of the report's final block, and every unit they come in.
  section quelvint REPORT >"$tmp/report.quelvint"
  for sym in xu yu wu xo yo wo 'fr\^2' nlin1 nlin2 rmax rmin rlim mass masslim xfrc yfrc torq; do
    grep -qE "(^| )$sym([ ,]|\$)" "$tmp/report.quelvint" || fail "quelvint.1's REPORT lacks $sym"
  done
  for unit in 'cm,' degrees '1/s^2' '1/(s^2*cm)' '1/(s^2*cm^2)' 'kp:' 'kp*cm'; do
    grep -qF -- "$unit" "$tmp/report.quelvint" || fail "quelvint.1's REPORT gives no figure in $unit"
  done
  # A design file, as the user guide's section "Design files" gives its keys,
  # and the fifteen values of the input columns: each is explained in
  # quelvint-design.1, the fifteen in the units quelvint.1 gives them.
  section quelvint-design "DESIGN FILE" >"$tmp/keys.quelvint-design"
  awk '/^## / { on = ($0 == "## Design files") } on && /^\| `/' "$source/docs/guide.md" |
    awk -F'|' '{ print $2 }' | grep -oE '`[^`]+`' | tr -d '`' >"$tmp/keys.readme"
  [ -s "$tmp/keys.readme" ] || fail "docs/guide.md's table of design-file keys not found"
  awk '$2 != "" && $2 != "iopt" { print $2 }' "$tmp/columns.readme" >>"$tmp/keys.readme"
  awk '/^\.SH / { on = ($0 == ".SH \"DESIGN FILE\"" || $0 == ".SH DESIGN FILE") } on' \
    "$prefix/share/man/man1/quelvint-design.1" >"$tmp/keys.quelvint-design.1"
  # The unit of a value in a page's source: the text before the colon on the
  # line after the tag that names it.
  unit_of() { awk -v n="$2" 'take { sub(/:.*/, ""); print; exit } /^\.B / { w = $NF; gsub(/"/, "", w); take = (w == n) }' "$1"; }
  while read -r key; do
    pattern=$(printf '%s' "$key" | sed 's/[].[]/\\&/g')
    grep -qE "^ +$pattern( |\$)" "$tmp/keys.quelvint-design" || fail "quelvint-design.1's DESIGN FILE lacks $key"
  done <"$tmp/keys.readme"
  while read -r _ name; do
    [ -n "$name" ] && [ "$name" != iopt ] || continue
    want=$(unit_of "$tmp/input.quelvint.1" "$name")
    got=$(unit_of "$tmp/keys.quelvint-design.1" "$name")
    [ -n "$want" ] && [ "$got" = "$want" ] ||
      fail "quelvint-design.1 gives $name in '$got', quelvint.1's INPUT in '$want'"
  done <"$tmp/columns.readme"
  # The version the program gives is the one the pages carry.
  for page in $pages; do
    grep -q "^\.TH .*\"$version\"" "$prefix/share/man/man1/$page.1" || fail "$page.1 is not of '$version'"
  done
fi

# --- a project of its own against the installed package ---------------------------
if ! "$cmake" -S "$doc/examples/api" -B "$tmp/api" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$tmp/api.log" 2>&1 ||
  ! "$cmake" --build "$tmp/api" >>"$tmp/api.log" 2>&1; then
  cat "$tmp/api.log" >&2
  fail "the API example does not build against the installed package"
elif ! "$tmp/api/evaluate_example" >"$tmp/api.txt"; then
  fail "the API example failed: $(cat "$tmp/api.txt")"
else
  mkdir "$tmp/example"
  cp "$doc/examples/leaf.in" "$tmp/example/"
  (cd "$tmp/example" && "$prefix/bin/quelvint" >/dev/null) || fail "quelvint on examples/leaf.in: exit status $?"
  # The report prints three decimals, rounded: the unrounded figure lies
  # within half a unit of the last of them.
  for name in 'fr^2' nlin1 rmin rlim mass xfrc yfrc torq; do
    api=$(awk -v n="$name" '$1 == n && $2 == "=" { print $3 }' "$tmp/api.txt")
    rep=$(grep -oE "(^| )$(printf '%s' "$name" | sed 's/\^/\\^/')= *-?[0-9.]+" "$tmp/example/leaf.out" |
      head -1 | sed 's/.*= *//')
    if [ -z "$api" ] || [ -z "$rep" ]; then
      fail "$name: not found (API example '$api', report '$rep')"
    elif ! awk -v a="$api" -v r="$rep" 'BEGIN { d = a - r; exit !(d <= 0.0005 + 1e-9 && -d <= 0.0005 + 1e-9) }'; then
      fail "$name: the library gives $api, the installed program reports $rep"
    fi
  done
fi

# --- the physical model and the workshop against the installed package ----------
# tests/install/models/, a program on physical.hpp and workshop.hpp, built here
# against the prefix, prints to the last bit what the same source built in the
# build tree prints (QUELVINT_MODELS_IN_TREE): the installed headers and
# libraries are the ones the suite tests.
if ! "$cmake" -S "$source/tests/install/models" -B "$tmp/models" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$tmp/models.log" 2>&1 ||
  ! "$cmake" --build "$tmp/models" >>"$tmp/models.log" 2>&1; then
  cat "$tmp/models.log" >&2
  fail "the program on the physical model and the workshop does not build against the installed package"
elif ! "$tmp/models/models_example" >"$tmp/models.txt"; then
  fail "the program on the physical model and the workshop failed: $(cat "$tmp/models.txt")"
elif [ -z "${QUELVINT_MODELS_IN_TREE:-}" ]; then
  fail "QUELVINT_MODELS_IN_TREE does not name the program built in the build tree"
elif ! "$QUELVINT_MODELS_IN_TREE" >"$tmp/models.tree.txt" || ! cmp -s "$tmp/models.txt" "$tmp/models.tree.txt"; then
  fail "the installed physical model and workshop print '$(cat "$tmp/models.txt")', the build tree's '$(cat "$tmp/models.tree.txt")'"
fi

if [ $failures -gt 0 ]; then
  echo "$failures check(s) of the installed tree failed" >&2
  exit 1
fi
if [ $have_man = 0 ]; then
  echo "man is not installed (Debian package man-db): the manual pages were not rendered"
  exit 77
fi
echo "the installed tree under a moved prefix holds, runs and documents what it should"
