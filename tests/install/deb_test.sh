#!/usr/bin/env bash
# The Debian package of a built tree, as a Linux user makes and meets it:
# `cpack -G DEB` makes quelvint_<version>_<architecture>.deb, and dpkg-deb
# shows that
# - its control fields name the package, this version, the machine's
#   architecture and the system libraries the programs need;
# - it holds exactly what `cmake --install` installs under /usr (the Python
#   module aside: that is pip's), the four programs executable among it, and
#   the CMake package names neither the build nor the source tree;
# - unpacked, its quelvint gives the reference report of the astatic example
#   and says it is of the package's version.
#
# usage: deb_test.sh BUILD_DIR SOURCE_DIR CMAKE CPACK
# Exit status 0: all held; 1: a check failed (each named on standard
# error); 77: dpkg-deb or dpkg-shlibdeps is not installed.
set -uo pipefail

build=$1 source=$2 cmake=$3 cpack=$4
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null 2>&1 || {
    echo "$tool is not installed (Debian packages dpkg, dpkg-dev): no package made"
    exit 77
  }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelvint-deb.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
version=$(sed -n 's/^project(quelvint VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=$tmp/out/quelvint_${version}_$arch.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$tmp/out")" >&2
  exit 1
fi

# --- the control fields ---------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quelvint ] || fail "Package: '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version: '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: '$(field Architecture)', the machine's is $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends | tr ',' '\n' | awk '{ print $1 }')
for lib in libc6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends" || fail "Depends lacks $lib: '$(field Depends)'"
done

# --- the files ------------------------------------------------------------------
# Each path as dpkg-deb lists it, without ./ and without the folders.
dpkg-deb -c "$deb" >"$tmp/deb.list" || fail "dpkg-deb -c"
awk '$1 !~ /^d/ { print $6 }' "$tmp/deb.list" | sed 's|^\./||' | sort >"$tmp/deb.files"
"$cmake" --install "$build" --prefix "$tmp/staged/usr" --component Unspecified >"$tmp/install.log" 2>&1 ||
  fail "cmake --install --component Unspecified: $(cat "$tmp/install.log")"
(cd "$tmp/staged" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$tmp/install.files"
cmp -s "$tmp/deb.files" "$tmp/install.files" ||
  fail "the package is not what cmake --install puts under /usr: $(diff "$tmp/install.files" "$tmp/deb.files" | head -10)"
for f in usr/include/quelvint/quelvint.hpp usr/share/doc/quelvint/README.md usr/share/doc/quelvint/examples/leaf.in \
  usr/lib/cmake/quelvint/quelvintConfig.cmake; do
  grep -qxF "$f" "$tmp/deb.files" || fail "not in the package: /$f"
done
for p in quelvint quelvint-plot quelvint-design quelvint-explore; do
  grep -qxF "usr/share/man/man1/$p.1" "$tmp/deb.files" || fail "not in the package: /usr/share/man/man1/$p.1"
  grep -qE "^-rwxr-xr-x .* \./usr/bin/$p\$" "$tmp/deb.list" || fail "not in the package as an executable: /usr/bin/$p"
done
grep -E 'site-packages|dist-packages|\.so$' "$tmp/deb.files" >"$tmp/python" && fail "the package holds the Python module: $(cat "$tmp/python")"

# --- unpacked -------------------------------------------------------------------
dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x"
if grep -rlF -e "$build" -e "$source" "$tmp/root/usr/lib/cmake" >"$tmp/paths"; then
  fail "the package's CMake files name the build or source tree: $(tr '\n' ' ' <"$tmp/paths")"
fi
got=$("$tmp/root/usr/bin/quelvint" --version) || fail "quelvint --version"
[ "$got" = "quelvint $version" ] || fail "the packaged quelvint is '$got', the package $version"
reference=$source/tests/data/reference/astatic_opt2
mkdir "$tmp/run"
cp "$tmp/root/usr/share/doc/quelvint/examples/astatic/leaf.in" "$tmp/run/"
(cd "$tmp/run" && "$tmp/root/usr/bin/quelvint" >stdout.txt 2>stderr.txt) || fail "the packaged quelvint on the astatic example"
cmp -s "$tmp/run/stdout.txt" "$reference/stdout.txt" || fail "the packaged quelvint's console text is not the reference"
cmp -s "$tmp/run/leaf.out" "$reference/leaf.out" || fail "the packaged quelvint's leaf.out is not the reference"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) of $(basename "$deb") failed" >&2
  exit 1
fi
echo "$(basename "$deb") holds what cmake --install installs under /usr, and its quelvint gives the reference report"
