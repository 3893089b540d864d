#!/usr/bin/env bash
# The Python module as a Python user installs it, from a clone of the
# committed state in a temporary folder, offline:
# - `python3 -m build --no-isolation` makes the source archive and, from it,
#   the wheel; the archive holds the tracked files, the wheel the module and
#   its metadata (the version CMakeLists.txt gives the project);
# - the wheel installs with pip into a new virtual environment (with the
#   system's site packages, for numpy), and there, outside the source tree,
#   `import quelvint` evaluates the README's example and runs the astatic
#   reference input to its console text and leaf.out, byte for byte;
# - `pip install --no-build-isolation .` in the clone installs the same into
#   a second environment.
#
# usage: python_wheel.sh [REPOSITORY] [PYTHON]
#   REPOSITORY: what to clone (default: the repository holding this script);
#   PYTHON:     the interpreter (default /usr/bin/python3).
# Exit status 0: all held; 1: a step failed (named on standard error); 77:
# python3-build or python3-venv is not installed.
set -uo pipefail

repo=${1:-$(git -C "$(dirname "$0")" rev-parse --show-toplevel)} || exit 1
python=${2:-/usr/bin/python3}
"$python" -c 'import build, venv, ensurepip' 2>/dev/null || {
  echo "needs python3-build and python3-venv for $python"
  exit 77
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelvint-wheel.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
die() {
  echo "FAIL: $*" >&2
  exit 1
}
clone=$tmp/quelvint
git clone --quiet "$repo" "$clone" || die "git clone $repo"
version=$(sed -n 's/^project(quelvint VERSION \([0-9.]*\).*/\1/p' "$clone/CMakeLists.txt")
[ -n "$version" ] || die "no version in CMakeLists.txt"
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1

# --- the source archive and the wheel ----------------------------------------------
(cd "$clone" && "$python" -m build --no-isolation --outdir "$tmp/dist" >"$tmp/build.log" 2>&1) || {
  tail -40 "$tmp/build.log" >&2
  die "python3 -m build --no-isolation"
}
sdist=$tmp/dist/quelvint-$version.tar.gz
[ -f "$sdist" ] || die "no $(basename "$sdist"): $(ls "$tmp/dist")"
tar -tzf "$sdist" | sed "s|^quelvint-$version/||" | grep -v '^PKG-INFO$' | sort >"$tmp/sdist.files"
git -C "$clone" ls-files | sort >"$tmp/tracked.files"
cmp -s "$tmp/sdist.files" "$tmp/tracked.files" ||
  die "the source archive is not the tracked files: $(diff "$tmp/tracked.files" "$tmp/sdist.files" | head -5)"
wheels=("$tmp"/dist/quelvint-"$version"-cp3*-linux_*.whl)
[ -f "${wheels[0]}" ] || die "no wheel of version $version: $(ls "$tmp/dist")"
wheel=${wheels[0]}
"$python" - "$wheel" "$version" <<'EOF' || die "the wheel's contents"
import sys, zipfile
wheel, version = sys.argv[1], sys.argv[2]
names = zipfile.ZipFile(wheel).namelist()
info = f"quelvint-{version}.dist-info/"
modules = [n for n in names if n.startswith("quelvint.") and n.endswith(".so")]
expected = {info + "METADATA", info + "WHEEL", info + "RECORD", info + "top_level.txt"}
missing = expected - set(names)
extra = set(names) - expected - set(modules)
assert len(modules) == 1 and not missing and not extra, (modules, missing, extra)
meta = zipfile.ZipFile(wheel).read(info + "METADATA").decode()
assert f"Version: {version}\n" in meta and "Requires-Dist: numpy\n" in meta, meta
EOF

# What an installed module must do, run outside the source tree.
check_module() {  # interpreter, what installed it
  (cd "$tmp" && "$1" - "$clone/tests/data/reference/astatic_opt2" "$version") <<'EOF' || die "$2: the installed module"
import sys, pathlib
import quelvint
reference, version = pathlib.Path(sys.argv[1]), sys.argv[2]
assert "site-packages" in quelvint.__file__, quelvint.__file__
s = quelvint.Suspension(xu=-1.8, yu=-0.6, wu=30, xo=7.625, yo=-0.71, wo=-30, fl=10, ax=45,
                        fk=64, wi=2.5, th=0.05, em=2.1e6, xki=-0.01, yki=0, di=11.84)
e = quelvint.evaluate(s)
# The README's figures for its example (the report rounds them to these digits).
assert str(e.status) == "converged" and abs(e.fr2 - 2.2739) < 1e-4 and abs(e.strain_margin - 0.5689) < 1e-4, e
grid = quelvint.sweep(s, xu=[-1.85, -1.8], th=[0.04, 0.05, 0.06])
assert grid["period"].shape == (2, 3)
console, leaf_out, _ = quelvint.run((reference / "leaf.in").read_text())
assert console == (reference / "stdout.txt").read_text(), "console text"
assert leaf_out == (reference / "leaf.out").read_text(), "leaf.out"
EOF
}

"$python" -m venv --system-site-packages "$tmp/wheel-env" || die "python3 -m venv"
"$tmp/wheel-env/bin/python" -m pip install --quiet "$wheel" >"$tmp/pip.log" 2>&1 || {
  cat "$tmp/pip.log" >&2
  die "pip install $(basename "$wheel")"
}
check_module "$tmp/wheel-env/bin/python" "the wheel"

# --- pip install . --------------------------------------------------------------
"$python" -m venv --system-site-packages "$tmp/pip-env" || die "python3 -m venv"
(cd "$clone" && "$tmp/pip-env/bin/python" -m pip install --no-build-isolation . >"$tmp/pip.log" 2>&1) || {
  tail -40 "$tmp/pip.log" >&2
  die "pip install --no-build-isolation ."
}
check_module "$tmp/pip-env/bin/python" "pip install ."
echo "quelvint $version: the source archive, the wheel and pip install . install a module that runs"
