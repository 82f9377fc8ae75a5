"""The manual page that the build generates: it renders without a
warning, carries the project version, and documents every option that
the help lists."""

import datetime
import pathlib
import re
import subprocess

import pytest

from install_support import project_version, require

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FOLLOWING",
            "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES", "AUTHORS",
            "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"]


@pytest.fixture(scope="module")
def page(rivu_path):
    """The page generated in the build directory that holds the binary."""
    path = pathlib.Path(rivu_path).parent / "doc/rivu.1"
    assert path.is_file(), f"the build did not generate {path}"
    return path


@pytest.fixture(scope="module")
def rendered(page):
    """The page as text, without emphasis, as man shows it."""
    require("groff")
    r = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", str(page)],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       check=True)
    return r.stdout.decode()


def sections(text):
    """The rendered page cut into its sections: heading -> text."""
    parts = re.split(r"^(\S.*)$", text, flags=re.M)
    return {parts[i]: parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def help_options(rivu):
    """The options of the help's option lines, short and long."""
    text = rivu(["--help"]).stdout.decode()
    options = set()
    for line in text.split("\n"):
        if re.match(r"\s+-", line):
            column = re.split(r"\s{2,}", line.strip())[0]
            options.update(re.findall(r"--?[A-Za-z][\w-]*", column))
    return sorted(options)


def test_groff_renders_the_page_without_a_warning(page):
    require("groff")
    r = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", str(page)],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert (r.returncode, r.stderr.decode()) == (0, "")


def test_mandoc_finds_nothing_to_report(page):
    require("mandoc")
    r = subprocess.run(["mandoc", "-T", "lint", "-W", "all", str(page)],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert (r.returncode, r.stdout.decode()) == (0, "")


def test_header_names_the_project_version_and_a_full_date(page):
    th = page.read_text().split("\n")[0]
    match = re.fullmatch(r'\.TH RIVU 1 (\S+) "rivu ([^"]+)" "User Commands"',
                         th)
    assert match, th
    datetime.date.fromisoformat(match.group(1))
    assert match.group(2) == project_version()


def test_page_has_the_usual_sections(rendered):
    assert [s for s in SECTIONS if s not in sections(rendered)] == []


def test_every_option_of_the_help_is_documented(rivu, rendered):
    options = help_options(rivu)
    assert "--max-unchanged-stats" in options and "-F" in options
    text = sections(rendered)["OPTIONS"]
    missing = [o for o in options
               if not re.search(rf"(?<![\w-]){re.escape(o)}(?![\w-])", text)]
    assert missing == []
