"""The Debian package that cpack builds: unpacked into a temporary
directory (never into the system), it holds the installation and names
the libraries the program needs."""

import subprocess

import pytest

from conftest import base_env
from install_support import (build_tree, configure, install,
                             installed_files, project_version, require, step)

CONTENTS = [
    "usr/bin/rivu",
    "usr/share/man/man1/rivu.1.gz",
    "usr/share/locale/de/LC_MESSAGES/voravaz.mo",
    "usr/share/locale/fr/LC_MESSAGES/voravaz.mo",
    "usr/share/bash-completion/completions/rivu",
    "usr/share/zsh/vendor-completions/_rivu",
    "usr/share/doc/rivu/LICENSE",
    "usr/share/doc/rivu/README.md",
]


@pytest.fixture(scope="session")
def package(tmp_path_factory):
    """The .deb of a build for /usr, its unpacked tree, its control fields,
    and the same build installed through DESTDIR."""
    require("cpack", "dpkg-deb", "dpkg-shlibdeps")
    top = tmp_path_factory.mktemp("package")
    build = top / "build"
    configure(build, "-DCMAKE_INSTALL_PREFIX=/usr")
    build_tree(build)
    step(["cpack", "-G", "DEB"], cwd=build)
    debs = list(build.glob("*.deb"))
    assert len(debs) == 1, f"cpack made {debs}"
    unpacked = top / "unpacked"
    step(["dpkg-deb", "-x", debs[0], unpacked])
    install(build, destdir=top / "installed")
    return {"deb": debs[0], "unpacked": unpacked,
            "control": control_fields(debs[0]),
            "installed": top / "installed"}


def control_fields(deb):
    """The fields of the package's control file; continuation lines are
    joined to their field with a newline."""
    text = step(["dpkg-deb", "-f", deb])
    fields, name = {}, None
    for line in text.rstrip("\n").split("\n"):
        if line.startswith(" ") and name:
            fields[name] += "\n" + line[1:]
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


@pytest.mark.parametrize("path", CONTENTS)
def test_package_holds(package, path):
    assert (package["unpacked"] / path).is_file(), f"{path} is missing"


def test_package_holds_exactly_the_installation(package):
    assert (installed_files(package["unpacked"])
            == installed_files(package["installed"]))


def test_packaged_program_runs(package, tmp_path):
    program = package["unpacked"] / "usr/bin/rivu"
    r = subprocess.run(["rivu", "--version"], executable=str(program),
                       stdout=subprocess.PIPE, env=base_env(), timeout=60)
    assert r.stdout.decode().split("\n")[0] == \
        f"rivu (ZUD voravaz) {project_version()}"
    data = tmp_path / "data"
    data.write_bytes(b"one\ntwo\nthree\n")
    r = subprocess.run(["rivu", "-n", "2", str(data)],
                       executable=str(program), stdout=subprocess.PIPE,
                       env=base_env(), timeout=60)
    assert (r.returncode, r.stdout) == (0, b"two\nthree\n")


def test_control_file_describes_the_package(package):
    control = package["control"]
    arch = subprocess.run(["dpkg", "--print-architecture"],
                          stdout=subprocess.PIPE, text=True).stdout.strip()
    assert control["Package"] == "rivu"
    assert control["Version"] == project_version()
    assert control["Architecture"] == arch
    assert control["Section"] == "utils"
    summary, _, long_description = control["Description"].partition("\n")
    assert summary and len(long_description.split()) > 20


def test_control_file_names_the_libraries_the_program_needs(package):
    # Computed from the binary: the C library, with a version bound.
    depends = [d.strip() for d in package["control"]["Depends"].split(",")]
    assert any(d.startswith("libc6 (>= ") for d in depends), depends
