"""The Debian package `cpack -G DEB` makes: lintian finds nothing in it but the missing mail
address (malformed-contact); it depends on the libraries dpkg-shlibdeps finds for the program,
Allegro's runtime among them, installs under /usr what `cmake --install` installs there, the
command in /usr/games, and, unpacked into a scratch folder, starts the game from another folder
to the title screen; Escape ends it with code 0. Skipped, saying why, off Debian: without
dpkg-deb there is no package to look into, without lintian or dpkg-shlibdeps no check of its
own."""

import re
import shutil
import subprocess

import pytest


def needs(tool, why):
    return pytest.mark.skipif(shutil.which(tool) is None, reason=f"{tool} is not installed: {why}")


pytestmark = needs("dpkg-deb", "the package cannot be unpacked or read")

from harness import build_path
from installed import (CHECKS, HOMEPAGE_MISSING, SOURCE, Installed, appstream_findings,
                       metainfo_path, release, runs_from_elsewhere)


@pytest.fixture(scope="module")
def deb(tmp_path_factory):
    out = tmp_path_factory.mktemp("package")
    made = subprocess.run(["cpack", "-G", "DEB", "-B", str(out)], cwd=build_path(),
                          capture_output=True, text=True)
    assert made.returncode == 0, f"cpack -G DEB failed: {made.stdout[-800:]}{made.stderr}"
    debs = sorted(out.glob("chromafall_*.deb"))
    assert len(debs) == 1, f"expected one chromafall_*.deb in {out}, found {debs}"
    return debs[0]


@pytest.fixture(scope="module")
def tree(deb, tmp_path_factory):
    root = tmp_path_factory.mktemp("root")
    unpacked = subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], capture_output=True,
                              text=True)
    assert unpacked.returncode == 0, f"dpkg-deb -x failed: {unpacked.stderr}"
    return Installed(root / "usr", "games", tmp_path_factory.mktemp("checks"))


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", str(deb), name], capture_output=True,
                          text=True).stdout.strip()


def test_control_fields(deb):
    assert field(deb, "Package") == "chromafall", f"the package is named {field(deb, 'Package')!r}"
    assert field(deb, "Version") == release(), (
        f"the package's version is {field(deb, 'Version')!r}, not NEWS's {release()}"
    )


def names(depends):
    """The package names of a Depends field, without versions."""
    return {d.split()[0] for d in depends.split(",") if d.strip()}


@needs("dpkg-shlibdeps", "the libraries the program needs cannot be looked up")
def test_depends_on_the_libraries_it_links(deb, tree, tmp_path):
    # Allegro's runtime is liballegro4.4 on Debian 12 and liballegro4.4t64 on Debian 13: the
    # names are the ones this system's dpkg-shlibdeps gives for the installed program.
    (tmp_path / "debian").mkdir()
    (tmp_path / "debian" / "control").touch()
    looked_up = subprocess.run(["dpkg-shlibdeps", "-O", "-e", str(tree.program)], cwd=tmp_path,
                               capture_output=True, text=True)
    found = re.search(r"^shlibs:Depends=(.*)$", looked_up.stdout, re.MULTILINE)
    assert looked_up.returncode == 0 and found, f"dpkg-shlibdeps failed: {looked_up.stderr}"
    wanted = names(found.group(1))
    assert any(n.startswith("liballegro4") for n in wanted), (
        f"dpkg-shlibdeps finds no Allegro runtime for {tree.program}: {found.group(1)!r}"
    )
    depends = field(deb, "Depends")
    assert wanted <= names(depends), (
        f"Depends should name {sorted(wanted)}, found {depends!r}"
    )


def test_installs_under_usr(deb):
    listing = subprocess.run(["dpkg-deb", "-c", str(deb)], capture_output=True, text=True).stdout
    paths = [line.split()[5] for line in listing.splitlines() if len(line.split()) >= 6]
    outside = [p for p in paths if not p.startswith("./usr/")]
    assert paths and not outside, f"the package installs outside /usr: {outside}"


@needs("lintian", "the package cannot be checked")
def test_lintian_finds_the_mail_address_alone(deb, tree):
    # Every tag, the pedantic and informational ones too. The project has no mail address to
    # give, so the Maintainer field stays malformed; the one override the package carries is
    # the same reason for the changelog's trailer, and it is the one in the source tree. Where
    # AppStream's validator warns on the missing homepage alone (AppStream 1.0, Debian 13),
    # lintian reports its failure as well.
    checked = subprocess.run(["lintian", "--pedantic", "--display-info", str(deb)],
                             capture_output=True, text=True)
    tags = [line for line in checked.stdout.splitlines()
            if re.match(r"[A-Z]: ", line) and not line.startswith("N: ")]
    expected = ["E: chromafall: malformed-contact "]
    if appstream_findings(metainfo_path(tree))[0] == HOMEPAGE_MISSING:
        expected.append("W: chromafall: appstream-metadata-validation-failed ")
    others = [t for t in tags if not t.startswith(tuple(expected))]
    assert any(t.startswith(expected[0]) for t in tags) and not others, (
        f"expected lintian --pedantic to report {[e.strip() for e in expected]} alone, found "
        f"{tags}; "
        + "\n".join(line for line in checked.stderr.splitlines() if "root privileges" not in line)
    )


def test_lintian_overrides_are_the_source_trees(tree):
    carried = tree.root / "share" / "lintian" / "overrides" / "chromafall"
    assert carried.is_file() and carried.read_bytes() == (SOURCE / "dist" / "lintian-overrides"
                                                          ).read_bytes(), (
        "the package's lintian overrides are not those of dist/lintian-overrides"
    )


@pytest.mark.parametrize("check", CHECKS, ids=[c.__name__ for c in CHECKS])
def test_installed_tree(tree, check):
    check(tree)


def test_command_plays(e2e, tree):
    runs_from_elsewhere(e2e, tree.command)
