"""The Debian package, built with dpkg-buildpackage from a copy of this
checkout (the build writes beside and inside its source tree): lintian
finds nothing in it, it holds the installation with Debian's copyright
and changelog, and it names the libraries the program needs.  It is
unpacked into a temporary directory, never installed."""

import email.utils
import gzip
import re
import subprocess

import pytest

from harness import required_tool
from install_support import (JOBS, SOURCE, copy_source, install,
                             installed_files, project_version,
                             run_installed, step)

CONTENTS = [
    "usr/bin/rivu",
    "usr/share/man/man1/rivu.1.gz",
    "usr/share/locale/de/LC_MESSAGES/voravaz.mo",
    "usr/share/locale/fr/LC_MESSAGES/voravaz.mo",
    "usr/share/bash-completion/completions/rivu",
    "usr/share/zsh/vendor-completions/_rivu",
    "usr/share/doc/rivu/README.md.gz",
    "usr/share/doc/rivu/changelog.gz",
    "usr/share/doc/rivu/copyright",
]

DOC = "usr/share/doc/rivu"


@pytest.fixture(scope="session")
def package(tmp_path_factory):
    """The .deb and .changes that dpkg-buildpackage made, the unpacked
    package, its control fields, and the build it made installed through
    DESTDIR."""
    for tool in ("dpkg-buildpackage", "dh", "dpkg-deb", "cmake"):
        required_tool(tool)
    top = tmp_path_factory.mktemp("package")
    source = top / "rivu"
    copy_source(source)
    step(["dpkg-buildpackage", "-us", "-uc", "-b", f"-j{JOBS}"], cwd=source)
    arch = step(["dpkg", "--print-architecture"]).strip()
    deb = top / f"rivu_{project_version()}_{arch}.deb"
    changes = deb.with_suffix(".changes")
    assert deb.is_file() and changes.is_file(), sorted(top.iterdir())
    unpacked = top / "unpacked"
    step(["dpkg-deb", "-x", deb, unpacked])
    (build,) = source.glob("obj-*")
    install(build, destdir=top / "installed")
    return {"deb": deb, "changes": changes, "unpacked": unpacked,
            "control": control_fields(deb), "arch": arch,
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


def test_lintian_finds_nothing(package):
    # The .changes names the packages and the .buildinfo of the build.
    r = subprocess.run([required_tool("lintian"), "-I", "--pedantic",
                        package["changes"]],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True)
    assert (r.returncode, r.stdout) == (0, ""), r.stderr


@pytest.mark.parametrize("path", CONTENTS)
def test_package_holds(package, path):
    assert (package["unpacked"] / path).is_file(), f"{path} is missing"


def test_package_holds_the_installation_the_debian_way(package):
    # Debian keeps the licence in its copyright file and compresses the
    # README; the changelog comes from debian/changelog.
    expected = set(installed_files(package["installed"]))
    expected -= {f"{DOC}/LICENSE", f"{DOC}/README.md"}
    expected |= {f"{DOC}/README.md.gz", f"{DOC}/changelog.gz",
                 f"{DOC}/copyright"}
    assert set(installed_files(package["unpacked"])) == expected


def test_packaged_program_runs(package, tmp_path):
    program = package["unpacked"] / "usr/bin/rivu"
    r = run_installed(program, ["--version"])
    assert r.stdout.decode().split("\n")[0] == \
        f"rivu (ZUD voravaz) {project_version()}"
    data = tmp_path / "data"
    data.write_bytes(b"one\ntwo\nthree\n")
    r = run_installed(program, ["-n", "2", data])
    assert (r.returncode, r.stdout) == (0, b"two\nthree\n")


def test_control_file_describes_the_package(package):
    control = package["control"]
    assert control["Package"] == "rivu"
    assert control["Version"] == project_version()
    assert control["Architecture"] == package["arch"]
    assert control["Section"] == "utils"
    summary, _, long_description = control["Description"].partition("\n")
    assert summary and len(long_description.split()) > 20


def test_control_file_names_the_one_library_the_program_needs(package):
    # Computed from the binary: the C library alone, with a version bound.
    depends = [d.strip() for d in package["control"]["Depends"].split(",")]
    assert len(depends) == 1 and depends[0].startswith("libc6 (>= "), depends


def test_copyright_carries_the_licence(package):
    copyright_file = (package["unpacked"] / DOC / "copyright").read_text()
    assert copyright_file.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/"
        "copyright-format/1.0/\n")
    # The licence paragraph holds LICENSE's text from its permission on,
    # one blank-prefixed line per line and " ." for an empty one.
    licence = (SOURCE / "LICENSE").read_text()
    permission = licence[licence.index("Permission is hereby granted"):]
    stanza = "".join(f" {line}\n" if line else " .\n"
                     for line in permission.rstrip("\n").split("\n"))
    assert copyright_file.endswith("\nLicense: Expat\n" + stanza)


def news_entries(text):
    """The entries of NEWS: (version, date, the lines of its changes)."""
    parts = re.split(r"^rivu (\S+) \((\d{4}-\d\d-\d\d)\)\n\n", text,
                     flags=re.M)
    return [(parts[i], parts[i + 1], parts[i + 2].rstrip("\n"))
            for i in range(1, len(parts), 3)]


def changelog_entries(text):
    """The entries of debian/changelog: (version, date, the lines of its
    changes)."""
    entries = re.findall(r"^rivu \((\S+)\) \S+; urgency=\S+\n\n(.*?)\n\n"
                         r" -- [^\n]*>  ([^\n]*)$", text, flags=re.M | re.S)
    return [(version, str(email.utils.parsedate_to_datetime(date).date()),
             changes) for version, changes, date in entries]


def test_changelog_is_news(package):
    # For a package made by the project itself, debian/changelog is the
    # one changelog Debian installs: it says what NEWS says, version by
    # version, newest first.
    changelog = (SOURCE / "debian/changelog").read_text()
    news = news_entries((SOURCE / "NEWS").read_text())
    assert news and news[0][0] == project_version()
    assert changelog_entries(changelog) == news
    packaged = gzip.decompress(
        (package["unpacked"] / DOC / "changelog.gz").read_bytes())
    assert packaged.decode() == changelog


def test_manual_points_to_the_packaged_readme(package):
    page = gzip.decompress(
        (package["unpacked"] / "usr/share/man/man1/rivu.1.gz").read_bytes())
    see_also = page.decode().split('.SH "SEE ALSO"\n', 1)[1]
    (directory,) = re.findall(r"^\.I (/\S+)$", see_also, flags=re.M)
    assert directory == "/" + DOC
    assert (package["unpacked"] / DOC / "README.md.gz").is_file()
