"""The source archive the build backend makes (tools/pep517): its entries
are owned by no one in particular, whoever made it."""

import importlib.util
import tarfile

from conftest import SOURCE


def test_the_source_archive_names_no_owner_of_the_machine_that_made_it(tmp_path):
    spec = importlib.util.spec_from_file_location("quelvint_build", SOURCE / "tools" / "pep517" / "quelvint_build.py")
    backend = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(backend)
    name = backend.build_sdist(str(tmp_path))
    with tarfile.open(tmp_path / name) as archive:
        entries = archive.getmembers()
    assert any(e.name.endswith("/PKG-INFO") for e in entries) and len(entries) > 100
    owners = {(e.uid, e.gid, e.uname, e.gname) for e in entries}
    assert owners == {(0, 0, "", "")}
