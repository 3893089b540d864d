#!/usr/bin/env bash
# Installs, from Debian's packages, what this project needs and the machine
# lacks: the compiler and CMake, the libraries, and what the tests use.  As
# root it calls apt-get itself, otherwise through sudo.  Prints what it
# installs; installs nothing when everything is there.
set -euo pipefail

# The same list as the README's prerequisites: the libraries by package,
# the tools by the command they bring (which may come from elsewhere).
libraries=(libgtest-dev libbenchmark-dev libcli11-dev libnlopt-cxx-dev pkg-config libcpp-httplib-dev nlohmann-json3-dev libtomlplusplus-dev libboost-dev libeigen3-dev
           pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib python3-flake8
           python3-selenium chromium chromium-driver python3-build python3-venv python3-pip)
tools=(cmake:cmake g++:g++ setpriv:util-linux xmllint:libxml2-utils man:man-db dpkg-shlibdeps:dpkg-dev
       clang-format:clang-format)

missing=()
for t in "${tools[@]}"; do
  command -v "${t%%:*}" >/dev/null 2>&1 || missing+=("${t#*:}")
done
for pkg in "${libraries[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || {
    echo "prerequisites: missing ${missing[*]}; install them as root (see the README's Prerequisites)" >&2
    exit 1
  }
  as_root=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
