"""The build backend of the Python module: `pip install .` and `python3 -m build`.

The module is a C++ extension built by the project's own CMake build, so the
backend only runs CMake and packs what it built.  It needs nothing beyond
Python's standard library, CMake and the build's Debian packages, so that it
works offline, without an isolated environment (hence --no-build-isolation
and --no-isolation):

    pip install --no-build-isolation .
    python3 -m build --no-isolation --wheel

The CMake build is kept under build/wheel-<interpreter>/ in the source tree,
so that a second build only recompiles what changed.  config_settings (pip's
--config-settings, build's -C) may give build-dir (a folder of its own) and
jobs (parallel compile jobs; default: CMAKE_BUILD_PARALLEL_LEVEL when set,
else every processor).

The version is the one CMakeLists.txt gives the project, written nowhere
else; the name, description and dependencies are pyproject.toml's [project].
"""

import base64
import hashlib
import io
import os
import re
import subprocess
import sys
import sysconfig
import tarfile
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]


def _project():
    """The [project] table of pyproject.toml, its version from CMakeLists.txt."""
    try:
        import tomllib
    except ImportError:  # Python before 3.11
        import tomli as tomllib
    with open(SOURCE / "pyproject.toml", "rb") as f:
        project = dict(tomllib.load(f)["project"])
    cmake = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(\s*quelvint\s+VERSION\s+([0-9][0-9.]*)", cmake, re.M)
    if not found:
        raise RuntimeError(f"{SOURCE / 'CMakeLists.txt'}: no project(quelvint VERSION x.y.z) to take the version from")
    project["version"] = found.group(1)
    return project


def _metadata(project):
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
    ]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    return "\n".join(lines) + "\n"


def _tag():
    """The wheel's tag for this interpreter: cp311-cp311-linux_x86_64."""
    soabi = sysconfig.get_config_var("SOABI") or ""  # cpython-311-x86_64-linux-gnu
    if sys.implementation.name != "cpython" or not soabi.startswith("cpython-"):
        raise RuntimeError(f"the module is built for CPython; this interpreter is {sys.implementation.name} ({soabi})")
    abi = "cp" + soabi.split("-")[1]
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{python}-{abi}-{platform}"


def _dist_info(project):
    return f"{project['name'].replace('-', '_')}-{project['version']}.dist-info"


def _wheel_text():
    return f"Wheel-Version: 1.0\nGenerator: quelvint_build\nRoot-Is-Purelib: false\nTag: {_tag()}\n"


def _build_module(config_settings):
    """Configures and builds the extension; returns the path of the built file."""
    settings = config_settings or {}
    default = SOURCE / "build" / f"wheel-{sys.implementation.cache_tag}"
    build = Path(settings.get("build-dir", default)).resolve()
    # CMake's own CMAKE_BUILD_PARALLEL_LEVEL, when set, rules unless jobs is given.
    jobs = settings.get("jobs") or (None if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else os.cpu_count() or 1)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")

    def run(*args):
        subprocess.run(args, check=True, stdout=sys.stderr)  # pip shows stderr with -v
    run("cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release", "-DQUELVINT_PYTHON=ON",
        "-DQUELVINT_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}")
    run("cmake", "--build", str(build), "--target", "quelvint_python", *(["-j", str(jobs)] if jobs else []))
    module = build / "python" / f"quelvint{suffix}"
    if not module.is_file():
        raise RuntimeError(f"the build made no {module}")
    return module


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


# --- PEP 517 hooks --------------------------------------------------------------


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    info = Path(metadata_directory) / _dist_info(project)
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(_metadata(project))
    (info / "WHEEL").write_text(_wheel_text())
    return info.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    module = _build_module(config_settings)
    info = _dist_info(project)
    files = {
        module.name: module.read_bytes(),
        f"{info}/METADATA": _metadata(project).encode(),
        f"{info}/WHEEL": _wheel_text().encode(),
        f"{info}/top_level.txt": b"quelvint\n",
    }
    record = [_record_line(name, data) for name, data in files.items()] + [f"{info}/RECORD,,"]
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    name = f"{project['name'].replace('-', '_')}-{project['version']}-{_tag()}.whl"
    with zipfile.ZipFile(Path(wheel_directory) / name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for member, data in files.items():
            entry = zipfile.ZipInfo(member, date_time=(1980, 1, 1, 0, 0, 0))
            entry.external_attr = (0o755 if member == module.name else 0o644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    return name


def _neutral_owner(entry):
    """An entry owned by no one in particular (0/0, no names), whoever made the archive."""
    entry.uid = entry.gid = 0
    entry.uname = entry.gname = ""
    return entry


def build_sdist(sdist_directory, config_settings=None):
    """The files git tracks, with PKG-INFO: a source tree to build the wheel from."""
    project = _project()
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z"], check=True, capture_output=True).stdout
    root = f"{project['name']}-{project['version']}"
    name = f"{root}.tar.gz"
    with tarfile.open(Path(sdist_directory) / name, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for member in sorted(p for p in listed.decode().split("\0") if p):
            if (SOURCE / member).is_file():
                sdist.add(SOURCE / member, arcname=f"{root}/{member}", recursive=False, filter=_neutral_owner)
        info = _metadata(project).encode()
        entry = tarfile.TarInfo(f"{root}/PKG-INFO")
        entry.size = len(info)
        entry.mode = 0o644
        sdist.addfile(_neutral_owner(entry), io.BytesIO(info))
    return name
