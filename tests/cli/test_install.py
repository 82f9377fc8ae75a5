"""The installation: where cmake --install puts each file, into a prefix
and through DESTDIR, the directories compiled into the installed program,
the translations it speaks there, the README's way to remove it, and
builds for directories of the user's choosing or without the message
catalogs only when asked for.

Every test but those of another configuration looks at one build of this
checkout, installed once."""

import collections
import errno
import gzip
import pathlib
import re
import resource
import subprocess

import pytest

from follow_support import watched_process
from harness import compiled_locale, required_tool
from install_support import (SOURCE, build_tree, cache_value, clean_env,
                             configure, configure_command, install,
                             installed_files, project_version, run_installed,
                             step)
from test_catalogs import LANGUAGES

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

Installed = collections.namedtuple("Installed", "build prefix old destdir")


@pytest.fixture(scope="session")
def installed(tmp_path_factory):
    """A build configured first for one prefix, then reconfigured for the
    prefix it is installed into, as what is compiled in must follow,
    installed there and once more through DESTDIR: the build directory,
    the prefix, the prefix first configured and the DESTDIR root."""
    top = tmp_path_factory.mktemp("installed")
    build, prefix = top / "build", top / "prefix"
    configure(build, f"-DCMAKE_INSTALL_PREFIX={top / 'old'}")
    configure(build, f"-DCMAKE_INSTALL_PREFIX={prefix}")
    build_tree(build)
    install(build)
    install(build, destdir=top / "destdir")
    return Installed(build, prefix, top / "old", top / "destdir")


# An installed tree: the build that made it, the root it was installed
# under ("" for none, else the DESTDIR) and where the prefix lies there.
Tree = collections.namedtuple("Tree", "build root prefix")


@pytest.fixture(params=["prefix", "destdir"])
def tree(request, installed):
    if request.param == "prefix":
        return Tree(installed.build, "", installed.prefix)
    return Tree(installed.build, installed.destdir,
                pathlib.Path(f"{installed.destdir}{installed.prefix}"))


def write_catalog(localedir, language, translation):
    """A compiled catalog of the text domain for LANGUAGE under LOCALEDIR
    that translates the message for a file that cannot be opened."""
    target = localedir / language / "LC_MESSAGES"
    target.mkdir(parents=True, exist_ok=True)
    po = target / "voravaz.po"
    po.write_text('msgid ""\nmsgstr ""\n'
                  '"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                  'msgid "cannot open %s for reading"\n'
                  f'msgstr "{translation}"\n')
    step([required_tool("msgfmt"), "--check", "-o", target / "voravaz.mo",
          po])


def contents(path):
    """The bytes of PATH, uncompressed when it is a .gz file."""
    data = path.read_bytes()
    return gzip.decompress(data) if path.suffix == ".gz" else data


@pytest.mark.parametrize("path, origin", LAYOUT)
def test_files_land_where_the_install_dirs_say(tree, path, origin):
    installed = tree.prefix / path
    assert installed.is_file(), f"{path} is not installed"
    if origin is None:
        assert installed.stat().st_mode & 0o111, f"{path} is not executable"
    elif origin.startswith("build:"):
        expected = tree.build / origin[len("build:"):]
        assert contents(installed) == expected.read_bytes()
    else:
        assert installed.read_bytes() == (SOURCE / origin).read_bytes()


def test_nothing_else_is_installed(installed):
    # The rest of the source tree, CONTRIBUTING.md among it, stays out.
    # The tree under DESTDIR is looked at: tests add catalogs to the prefix.
    root = pathlib.Path(f"{installed.destdir}{installed.prefix}")
    catalogs = {f"share/locale/{language}/LC_MESSAGES/voravaz.mo"
                for language in LANGUAGES}
    assert set(installed_files(root)) == {p for p, _ in LAYOUT} | catalogs


def test_installed_program_runs_and_shows_the_project_version(tree):
    r = run_installed(tree.prefix / "bin/rivu", ["--version"])
    assert r.returncode == 0, r.stderr
    first = r.stdout.decode().split("\n")[0]
    assert first == f"rivu (ZUD voravaz) {project_version()}"


def test_installed_manual_carries_the_project_version(tree):
    header = contents(tree.prefix / "share/man/man1/rivu.1.gz").decode()
    assert header.startswith(".TH RIVU 1 ")
    assert f'"rivu {project_version()}"' in header.split("\n")[0]


def test_installed_manual_points_to_the_installed_readme(tree):
    page = contents(tree.prefix / "share/man/man1/rivu.1.gz").decode()
    see_also = page.split('.SH "SEE ALSO"\n', 1)[1]
    (directory,) = re.findall(r"^\.I (/\S+)$", see_also, flags=re.M)
    # Through DESTDIR, the page names the directory of the final prefix.
    readme_dir = pathlib.Path(f"{tree.root}{directory}")
    assert readme_dir == tree.prefix / "share/doc/rivu"
    assert (readme_dir / "README.md").is_file()


def test_catalogs_are_looked_up_under_the_reconfigured_prefix(installed,
                                                              tmp_path):
    write_catalog(installed.old / "share/locale", "xx", "old prefix %s")
    write_catalog(installed.prefix / "share/locale", "xx",
                  "staging prefix %s")
    program = installed.prefix / "bin/rivu"
    env = dict(compiled_locale("de_DE", program=program).env, LANGUAGE="xx")
    r = run_installed(program, [tmp_path / "missing"], env=env)
    assert r.returncode == 1
    assert r.stderr.decode().startswith("rivu: staging prefix ")


def test_charset_alias_is_looked_up_under_the_reconfigured_prefix(
        installed, tmp_path):
    # An alias that turns every character set into UTF-8 brings the
    # curved quotation marks into the C locale.  It is taken away after,
    # as the other tests run the same installation.
    libdir = installed.prefix / cache_value(installed.build,
                                            "CMAKE_INSTALL_LIBDIR")
    libdir.mkdir(parents=True, exist_ok=True)
    alias = libdir / "charset.alias"
    alias.write_text("* UTF-8\n")
    missing = tmp_path / "missing"
    try:
        r = run_installed(installed.prefix / "bin/rivu", [missing])
    finally:
        alias.unlink()
    assert r.stderr.decode().startswith(
        f"rivu: cannot open \u2018{missing}\u2019 for reading: ")


def test_destdir_install_looks_in_the_final_prefix(installed):
    # The program installed through DESTDIR will run from the prefix: the
    # directories compiled in name it, never the staging root.
    program = pathlib.Path(f"{installed.destdir}{installed.prefix}/bin/rivu")
    compiled = program.read_bytes()
    libdir = cache_value(installed.build, "CMAKE_INSTALL_LIBDIR")
    assert f"{installed.prefix}/share/locale\0".encode() in compiled
    assert f"{installed.prefix}/{libdir}\0".encode() in compiled
    assert str(installed.destdir).encode() not in compiled


def test_catalogs_land_under_destdir(installed):
    root = pathlib.Path(f"{installed.destdir}{installed.prefix}")
    assert (root / "bin" / "rivu").is_file()
    for language in LANGUAGES:
        catalog = pathlib.Path("share/locale", language, "LC_MESSAGES",
                               "voravaz.mo")
        assert (root / catalog).is_file(), f"{catalog} not under DESTDIR"
        assert ((root / catalog).read_bytes()
                == (installed.prefix / catalog).read_bytes())


def system_text(env, errnum):
    """The C library's text for ERRNUM under ENV, translated or not."""
    r = subprocess.run(
        ["/usr/bin/python3", "-c",
         "import locale, os, sys; locale.setlocale(locale.LC_ALL, '');"
         f"sys.stdout.buffer.write(os.strerror({errnum}).encode())"],
        env=env, stdout=subprocess.PIPE, check=True)
    return r.stdout.decode()


TEAMS = "<https://translate.example.org/teams/>\n"
GERMAN = {
    "cannot_open": "rivu: „{}“ kann nicht zum Lesen geöffnet werden: {}\n",
    "usage": "Aufruf: rivu [OPTION]... [DATEI]...\n",
    "quoting": "                             wächst; ohne Optionsargument gilt"
               " „descriptor“\n",
    "report": "Übersetzungsfehler in rivu melden Sie bitte an " + TEAMS,
    "ambiguous": "rivu: Option „--s“ ist mehrdeutig; Möglichkeiten:"
                 " „--silent“ „--sleep-interval“\n"
                 "„rivu --help“ gibt weitere Informationen.\n",
}
FRENCH = {
    "cannot_open": "rivu: impossible d'ouvrir «\u00a0{}\u00a0» en lecture:"
                   " {}\n",
    "usage": "Usage\u00a0: rivu [OPTION]... [FICHIER]...\n",
    "quoting": "                             d'option, c'est"
               " «\u00a0descriptor\u00a0»\n",
    "report": "Signalez les erreurs de traduction de rivu à " + TEAMS,
    "ambiguous": "rivu\u00a0: l'option «\u00a0--s\u00a0» est ambiguë\u00a0;"
                 " possibilités\u00a0: «\u00a0--silent\u00a0»"
                 " «\u00a0--sleep-interval\u00a0»\n"
                 "Essayez «\u00a0rivu --help\u00a0» pour plus"
                 " d'informations.\n",
}


# The installed program speaks the installed translations under real
# German, French and English locales.  The report line follows the
# locale's name, not the catalog in use: an English locale leaves it out
# even when LANGUAGE picks another catalog.
@pytest.mark.parametrize("locale, language, texts, reported", [
    ("de_DE", None, GERMAN, True),
    ("fr_FR", None, FRENCH, True),
    ("de_DE", "fr", FRENCH, True),
    ("en_US", "de", GERMAN, False),
])
def test_installed_program_is_translated(installed, tmp_path, locale,
                                         language, texts, reported):
    program = installed.prefix / "bin" / "rivu"
    env = dict(compiled_locale(locale, program=program).env)
    del env["LANGUAGE"]
    if language:
        env["LANGUAGE"] = language
    r = run_installed(program, ["no-such.log"], env, tmp_path)
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr.decode() == texts["cannot_open"].format(
        "no-such.log", system_text(env, 2))

    # The option parser's diagnostics are rivu's own, translated with it.
    r = run_installed(program, ["--s"], env, tmp_path)
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr.decode() == texts["ambiguous"]

    r = run_installed(program, ["--help"], env, tmp_path)
    assert (r.returncode, r.stderr) == (0, b"")
    help_text = r.stdout.decode()
    assert help_text.startswith(texts["usage"])
    assert texts["quoting"] in help_text.splitlines(keepends=True)
    lines = help_text.splitlines(keepends=True)
    assert (texts["report"] in lines) == reported
    assert not any("translation bugs" in line for line in lines)


# Following up to the limit on open descriptors, rivu still speaks German,
# and so does the C library's text of the error: the catalogs are read
# before the inputs can take every descriptor.
def test_installed_program_is_translated_at_the_descriptor_limit(
        installed, tmp_path):
    program = installed.prefix / "bin" / "rivu"
    env = dict(compiled_locale("de_DE", program=program).env)
    del env["LANGUAGE"]
    names = [f"f{i:02d}" for i in range(40)]
    for name in names:
        (tmp_path / name).write_bytes(b"x\n")
    limit = 32
    with watched_process("dead") as writer:
        r = run_installed(
            program, ["-F", f"--pid={writer.pid}", "-q"] + names, env,
            tmp_path, preexec_fn=lambda: resource.setrlimit(
                resource.RLIMIT_NOFILE, (limit, limit)))
    unopened = re.findall(r"„(f\d\d)“", r.stderr.decode())
    assert len(unopened) > len(names) - limit
    assert r.returncode == 1
    assert r.stderr.decode() == "".join(
        GERMAN["cannot_open"].format(name, system_text(env, errno.EMFILE))
        for name in unopened)


def test_readme_command_removes_every_installed_file(installed, tmp_path):
    # The README's command, in the directory above the build, on the
    # manifest of one more installation of the same build elsewhere.
    command = re.search(r"^    (xargs .*install_manifest\.txt)$",
                        (SOURCE / "README.md").read_text(), re.M).group(1)
    elsewhere = tmp_path / "elsewhere"
    step(["cmake", "--install", installed.build, "--prefix", elsewhere])
    assert installed_files(elsewhere)
    subprocess.run(["sh", "-c", command], cwd=installed.build.parent,
                   check=True)
    assert installed_files(elsewhere) == []


def test_compiled_in_directories_may_be_set_by_the_user(tmp_path):
    catalogs, aliases = tmp_path / "catalogs", tmp_path / "aliases"
    build = tmp_path / "build"
    configure(build, f"-DCMAKE_INSTALL_PREFIX={tmp_path / 'prefix'}",
              f"-DRIVU_CATALOG_DIR={catalogs}",
              f"-DRIVU_CHARSET_ALIAS_DIR={aliases}")
    build_tree(build, "rivu")
    write_catalog(catalogs, "xx", "chosen directory %s")
    aliases.mkdir()
    (aliases / "charset.alias").write_text("* UTF-8\n")
    missing = tmp_path / "missing"

    env = dict(compiled_locale("de_DE", program=build / "rivu").env,
               LANGUAGE="xx")
    r = run_installed(build / "rivu", [missing], env=env)
    assert r.stderr.decode().startswith("rivu: chosen directory ")
    r = run_installed(build / "rivu", [missing])
    assert r.stderr.decode().startswith(f"rivu: cannot open \u2018{missing}")


def test_a_build_without_msgfmt_fails_unless_asked_to_go_without(
        installed, tmp_path):
    # An empty MSGFMT stands for a msgfmt that cannot be found: CMake keeps
    # the value given and searches no further.
    build = tmp_path / "build"
    r = subprocess.run(configure_command(build, "-DMSGFMT="),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True, env=clean_env())
    assert r.returncode != 0
    assert ("msgfmt was not found: install gettext to build the message "
            "catalogs (de fr), or configure with -DRIVU_NLS=OFF for a build "
            "without them, which speaks only English.") in " ".join(
                r.stdout.split())

    configure(build, "-DRIVU_NLS=OFF")
    catalog = "voravaz.mo"
    assert catalog in (installed.build / "po/cmake_install.cmake").read_text()
    assert catalog not in (build / "po/cmake_install.cmake").read_text()
