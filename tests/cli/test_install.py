"""The installation: where cmake --install puts each file, into a staging
prefix and through DESTDIR, the directories compiled into the installed
program, the README's way to remove it, and a build without the message
catalogs only when asked for."""

import gzip
import pathlib
import re
import subprocess

import pytest

from harness import base_env, compiled_locale
from install_support import (JOBS, SOURCE, build_tree, cache_value,
                             clean_env, configure, install, installed_files,
                             project_version, require, step)

# Where each installed file lands under the prefix, and what it must be
# (a file of the source tree, one the build generates, or the program).
LAYOUT = [
    ("bin/rivu", None),
    ("share/man/man1/rivu.1.gz", "build:doc/rivu.1"),
    ("share/doc/rivu/LICENSE", "LICENSE"),
    ("share/doc/rivu/README.md", "README.md"),
    ("share/bash-completion/completions/rivu", "completion/rivu.bash"),
    ("share/zsh/vendor-completions/_rivu", "completion/_rivu"),
]


@pytest.fixture(scope="session")
def staged(tmp_path_factory):
    """A build configured first for one prefix, then reconfigured for the
    staging prefix it is installed into: what is compiled in must follow."""
    top = tmp_path_factory.mktemp("staged")
    build = top / "build"
    configure(build, f"-DCMAKE_INSTALL_PREFIX={top / 'old'}")
    configure(build, f"-DCMAKE_INSTALL_PREFIX={top / 'stage'}")
    build_tree(build)
    install(build)
    return {"build": build, "prefix": top / "stage", "old": top / "old"}


@pytest.fixture(scope="session")
def destdir_staged(tmp_path_factory):
    """A build for the prefix /usr, installed through DESTDIR."""
    top = tmp_path_factory.mktemp("destdir")
    build = top / "build"
    configure(build, "-DCMAKE_INSTALL_PREFIX=/usr")
    build_tree(build)
    install(build, destdir=top / "root")
    return {"build": build, "root": top / "root",
            "prefix": top / "root" / "usr"}


@pytest.fixture(params=["prefix", "destdir"])
def tree(request):
    name = "staged" if request.param == "prefix" else "destdir_staged"
    return request.getfixturevalue(name)


def run_installed(binary, args, env=None):
    return subprocess.run(["rivu"] + list(args), executable=str(binary),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env or base_env(), timeout=60)


def write_catalog(localedir, language, translation):
    """A compiled catalog of the text domain for LANGUAGE under LOCALEDIR
    that translates the message for a file that cannot be opened."""
    require("msgfmt")
    target = localedir / language / "LC_MESSAGES"
    target.mkdir(parents=True, exist_ok=True)
    po = target / "voravaz.po"
    po.write_text('msgid ""\nmsgstr ""\n'
                  '"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                  'msgid "cannot open %s for reading"\n'
                  f'msgstr "{translation}"\n')
    step(["msgfmt", "--check", "-o", target / "voravaz.mo", po])


def contents(path):
    """The bytes of PATH, uncompressed when it is a .gz file."""
    data = path.read_bytes()
    return gzip.decompress(data) if path.suffix == ".gz" else data


@pytest.mark.parametrize("path, origin", LAYOUT)
def test_files_land_where_the_install_dirs_say(tree, path, origin):
    installed = tree["prefix"] / path
    assert installed.is_file(), f"{path} is not installed"
    if origin is None:
        assert installed.stat().st_mode & 0o111, f"{path} is not executable"
    elif origin.startswith("build:"):
        expected = tree["build"] / origin[len("build:"):]
        assert contents(installed) == expected.read_bytes()
    else:
        assert installed.read_bytes() == (SOURCE / origin).read_bytes()


def test_installed_program_runs_and_shows_the_project_version(tree):
    r = run_installed(tree["prefix"] / "bin/rivu", ["--version"])
    assert r.returncode == 0, r.stderr
    first = r.stdout.decode().split("\n")[0]
    assert first == f"rivu (ZUD voravaz) {project_version()}"


def test_installed_manual_carries_the_project_version(tree):
    header = contents(tree["prefix"] / "share/man/man1/rivu.1.gz").decode()
    assert header.startswith(".TH RIVU 1 ")
    assert f'"rivu {project_version()}"' in header.split("\n")[0]


def test_catalogs_are_looked_up_under_the_reconfigured_prefix(
        staged, tmp_path):
    write_catalog(staged["old"] / "share/locale", "xx", "old prefix %s")
    write_catalog(staged["prefix"] / "share/locale", "xx",
                  "staging prefix %s")
    program = staged["prefix"] / "bin/rivu"
    env = dict(compiled_locale("de_DE", program=program).env, LANGUAGE="xx")
    r = run_installed(program, [str(tmp_path / "missing")], env=env)
    assert r.returncode == 1
    assert r.stderr.decode().startswith("rivu: staging prefix ")


def test_charset_alias_is_looked_up_under_the_reconfigured_prefix(
        staged, tmp_path):
    # An alias that turns every character set into UTF-8 brings the
    # curved quotation marks into the C locale.
    libdir = staged["prefix"] / cache_value(staged["build"],
                                            "CMAKE_INSTALL_LIBDIR")
    libdir.mkdir(parents=True, exist_ok=True)
    (libdir / "charset.alias").write_text("* UTF-8\n")
    missing = tmp_path / "missing"
    r = run_installed(staged["prefix"] / "bin/rivu", [str(missing)])
    assert r.stderr.decode().startswith(
        f"rivu: cannot open \u2018{missing}\u2019 for reading: ")


def test_destdir_install_looks_in_the_final_prefix(destdir_staged):
    # The program installed through DESTDIR will run from /usr: the
    # directories compiled in name /usr, never the staging root.
    program = (destdir_staged["prefix"] / "bin/rivu").read_bytes()
    libdir = cache_value(destdir_staged["build"], "CMAKE_INSTALL_LIBDIR")
    assert b"/usr/share/locale\0" in program
    assert f"/usr/{libdir}\0".encode() in program
    assert str(destdir_staged["root"]).encode() not in program


def test_compiled_in_directories_may_be_set_by_the_user(tmp_path):
    catalogs, aliases = tmp_path / "catalogs", tmp_path / "aliases"
    build = tmp_path / "build"
    configure(build, f"-DCMAKE_INSTALL_PREFIX={tmp_path / 'prefix'}",
              f"-DRIVU_CATALOG_DIR={catalogs}",
              f"-DRIVU_CHARSET_ALIAS_DIR={aliases}")
    step(["cmake", "--build", build, "-j", JOBS, "--target", "rivu"])
    write_catalog(catalogs, "xx", "chosen directory %s")
    aliases.mkdir()
    (aliases / "charset.alias").write_text("* UTF-8\n")
    missing = tmp_path / "missing"

    env = dict(compiled_locale("de_DE", program=build / "rivu").env,
               LANGUAGE="xx")
    r = run_installed(build / "rivu", [str(missing)], env=env)
    assert r.stderr.decode().startswith("rivu: chosen directory ")
    r = run_installed(build / "rivu", [str(missing)])
    assert r.stderr.decode().startswith(f"rivu: cannot open \u2018{missing}")


def test_readme_command_removes_every_installed_file(staged, tmp_path):
    # The README's command, in the directory above the build, on the
    # manifest of one more installation of the same build elsewhere.
    command = re.search(r"^    (xargs .*install_manifest\.txt)$",
                        (SOURCE / "README.md").read_text(), re.M).group(1)
    elsewhere = tmp_path / "elsewhere"
    step(["cmake", "--install", staged["build"], "--prefix", elsewhere])
    assert installed_files(elsewhere)
    subprocess.run(["sh", "-c", command], cwd=staged["build"].parent,
                   check=True)
    assert installed_files(elsewhere) == []

def test_installed_manual_points_to_the_installed_readme(tree):
    page = contents(tree["prefix"] / "share/man/man1/rivu.1.gz").decode()
    see_also = page.split('.SH "SEE ALSO"\n', 1)[1]
    (directory,) = re.findall(r"^\.I (/\S+)$", see_also, flags=re.M)
    # Through DESTDIR, the page names the directory of the final prefix.
    installed = pathlib.Path(f"{tree.get('root', '')}{directory}")
    assert installed == tree["prefix"] / "share/doc/rivu"
    assert (installed / "README.md").is_file()


def test_a_build_without_msgfmt_fails_unless_asked_to_go_without(
        staged, tmp_path):
    # An empty MSGFMT stands for a msgfmt that cannot be found: CMake keeps
    # the value given and searches no further.
    require("cmake", "ninja")
    build = tmp_path / "build"
    r = subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja",
                        "-DRIVU_TESTS=OFF", "-DMSGFMT="],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True, env=clean_env())
    assert r.returncode != 0
    assert ("msgfmt was not found: install gettext to build the message "
            "catalogs (de fr), or configure with -DRIVU_NLS=OFF for a build "
            "without them, which speaks only English.") in " ".join(
                r.stdout.split())

    configure(build, "-DRIVU_NLS=OFF")
    catalog = "voravaz.mo"
    assert catalog in (staged["build"] / "po/cmake_install.cmake").read_text()
    assert catalog not in (build / "po/cmake_install.cmake").read_text()
