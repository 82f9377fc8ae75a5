"""The installed program speaks the installed translations.

This checkout is configured with a temporary install prefix, built and
installed there, so the program looks for its catalogs under that prefix;
it then runs under real German, French and English locales.
"""

import collections
import os
import subprocess
from pathlib import Path

import pytest

from harness import WAIT, compiled_locale
from test_catalogs import LANGUAGES, tool

SOURCE = Path(__file__).resolve().parents[2]

Staged = collections.namedtuple("Staged", "prefix destdir")


def build_step(*args, **extra_env):
    # A DESTDIR of the caller's would move the plain installation away.
    env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       env=dict(env, **extra_env), text=True)
    if r.returncode != 0:
        pytest.fail(f"{' '.join(args)} failed:\n{r.stdout[-4000:]}")


@pytest.fixture(scope="session")
def staged(tmp_path_factory):
    """An installation into a prefix, and one more of the same build through
    DESTDIR."""
    cmake = tool("cmake", "cmake")
    tool("ninja", "ninja-build")
    top = tmp_path_factory.mktemp("staged")
    build, prefix, destdir = top / "build", top / "prefix", top / "destdir"
    build_step(cmake, "-S", str(SOURCE), "-B", str(build), "-G", "Ninja",
               f"-DCMAKE_INSTALL_PREFIX={prefix}", "-DRIVU_TESTS=OFF")
    build_step(cmake, "--build", str(build), "-j", "2")
    build_step(cmake, "--install", str(build))
    build_step(cmake, "--install", str(build), DESTDIR=str(destdir))
    return Staged(prefix, destdir)


def run_installed(staged, args, env, cwd):
    return subprocess.run(["rivu"] + args,
                          executable=str(staged.prefix / "bin" / "rivu"),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, cwd=cwd, timeout=WAIT)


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
}
FRENCH = {
    "cannot_open": "rivu: impossible d'ouvrir «\u00a0{}\u00a0» en lecture:"
                   " {}\n",
    "usage": "Usage\u00a0: rivu [OPTION]... [FICHIER]...\n",
    "quoting": "                             d'option, c'est"
               " «\u00a0descriptor\u00a0»\n",
    "report": "Signalez les erreurs de traduction de rivu à " + TEAMS,
}


# The report line follows the locale's name, not the catalog in use: an
# English locale leaves it out even when LANGUAGE picks another catalog.
@pytest.mark.parametrize("locale, language, texts, reported", [
    ("de_DE", None, GERMAN, True),
    ("fr_FR", None, FRENCH, True),
    ("de_DE", "fr", FRENCH, True),
    ("en_US", "de", GERMAN, False),
])
def test_installed_program_is_translated(staged, tmp_path, locale, language,
                                         texts, reported):
    program = staged.prefix / "bin" / "rivu"
    env = dict(compiled_locale(locale, program=program).env)
    del env["LANGUAGE"]
    if language:
        env["LANGUAGE"] = language
    r = run_installed(staged, ["no-such.log"], env, tmp_path)
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr.decode() == texts["cannot_open"].format(
        "no-such.log", system_text(env, 2))

    r = run_installed(staged, ["--help"], env, tmp_path)
    assert (r.returncode, r.stderr) == (0, b"")
    help_text = r.stdout.decode()
    assert help_text.startswith(texts["usage"])
    assert texts["quoting"] in help_text.splitlines(keepends=True)
    lines = help_text.splitlines(keepends=True)
    assert (texts["report"] in lines) == reported
    assert not any("translation bugs" in line for line in lines)


def test_catalogs_land_under_destdir(staged):
    installed = Path(f"{staged.destdir}{staged.prefix}")
    assert (installed / "bin" / "rivu").is_file()
    for language in LANGUAGES:
        catalog = Path("share/locale", language, "LC_MESSAGES", "voravaz.mo")
        assert (installed / catalog).is_file(), f"{catalog} not under DESTDIR"
        assert ((installed / catalog).read_bytes()
                == (staged.prefix / catalog).read_bytes())
