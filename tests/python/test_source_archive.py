"""The source archive the build backend makes (tools/pep517): its entries
are owned by no one in particular, whoever made it."""

import runpy
import tarfile

from conftest import SOURCE


def test_the_source_archive_names_no_owner_of_the_machine_that_made_it(tmp_path):
    backend = runpy.run_path(str(SOURCE / "tools" / "pep517" / "quelvint_build.py"), run_name="quelvint_build")
    name = backend["build_sdist"](str(tmp_path))
    with tarfile.open(tmp_path / name) as archive:
        entries = archive.getmembers()
    assert any(e.name.endswith("/PKG-INFO") for e in entries) and len(entries) > 100
    owners = {(e.uid, e.gid, e.uname, e.gname) for e in entries}
    assert owners == {(0, 0, "", "")}
