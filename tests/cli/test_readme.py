"""The README's examples: the one it opens with, shown with its output,
those of its Usage section, each a command line and what it does, the
steps that add a translation, and the mounts that a chroot needs for the
tests."""

import pathlib
import re
import subprocess

import pytest

from examples import (Example, all_but_the_first_line, check,
                      follows_across_rotation)
from follow_support import append
from harness import WAIT, base_env, required_tool
from install_support import JOBS, copy_source, step

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"
LICENCE = pathlib.Path("/usr/share/common-licenses/GPL-3")


def readme_section(heading):
    text = README.read_text().split(f"\n## {heading}\n", 1)[1]
    return text.split("\n## ", 1)[0]


def shown_example():
    """The command of the README's first example and the output it shows."""
    block = README.read_text().split("\n    $ ", 1)[1].split("\n\n", 1)[0]
    command, *output = block.split("\n")
    return command, "".join(line[4:] + "\n" for line in output).encode()


def usage_examples():
    """The command lines of the Usage section, after the synopsis, each
    without the description beside it."""
    blocks = [b.strip("\n") for b in readme_section("Usage").split("\n\n")]
    synopsis, block = [b for b in blocks if b.startswith("    ")][:2]
    assert synopsis == "    rivu [OPTION]... [FILE]..."
    return [re.split(r"\s{2,}", line.strip())[0]
            for line in block.split("\n") if not line.startswith(" " * 20)]


def last_lines_of_the_licence(example):
    r = example.run()
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == b"".join(LICENCE.read_bytes().splitlines(True)[-10:])


def last_bytes_of_the_licence(example):
    r = example.run()
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == LICENCE.read_bytes()[-100:]


def end_of_a_stream(example):
    r = example.run()
    assert (r.returncode, r.stderr, r.stdout) == (0, b"",
                                                  b"99998\n99999\n100000\n")


def follows_a_log_by_name(example):
    # The log in /var/log stands for one of the test's.
    example.command = example.command.replace("/var/log/app.log", "app.log")
    follows_across_rotation(example)


def waits_for_a_line(example):
    log = example.directory / "app.log"
    log.write_bytes(b"booting\n")
    bg = example.start()
    append(log, b"started\n")
    # The pipeline ends once rivu has: grep's match has to end it too.
    assert bg.wait_exit() == 0
    assert (bg.out, bg.err) == (b"started\n", b"")


# What each example of the Usage section says it does.
USAGE_CHECKS = {
    "rivu /usr/share/common-licenses/GPL-3": last_lines_of_the_licence,
    "rivu -c 100 /usr/share/common-licenses/GPL-3": last_bytes_of_the_licence,
    "rivu -n +2 table.csv": all_but_the_first_line,
    "seq 100000 | rivu -n 3": end_of_a_stream,
    "rivu -F /var/log/app.log": follows_a_log_by_name,
    "rivu -f app.log | grep -m1 started": waits_for_a_line,
}


def test_every_usage_example_is_checked():
    assert usage_examples() == list(USAGE_CHECKS)


@pytest.mark.parametrize("command", list(USAGE_CHECKS))
def test_usage_example_does_what_the_readme_says(command, wrapped_env,
                                                  tmp_path):
    check(command, USAGE_CHECKS, tmp_path, wrapped_env())


def test_first_example_shows_what_it_prints(wrapped_env, tmp_path):
    command, output = shown_example()
    r = Example(command, tmp_path, wrapped_env()).run()
    assert (r.returncode, r.stderr, r.stdout) == (0, b"", output)


def code_blocks(section, indent):
    """The code blocks of SECTION whose lines are indented by INDENT
    spaces, each a list of its lines without the indent."""
    blocks = []
    for block in readme_section(section).split("\n\n"):
        lines = block.strip("\n").split("\n")
        if all(line.startswith(" " * indent) and line[indent] != " "
               for line in lines):
            blocks.append([line[indent:] for line in lines])
    return blocks


def translation_steps():
    """The command lines of the steps that add a language, in order: the
    code blocks inside the numbered list of the Translations section."""
    return [line for block in code_blocks("Translations", 7)
            for line in block]


def install_commands():
    """The command lines of the Install section's first example."""
    return code_blocks("Install", 4)[0]


# The steps that add Italian, as test_a_new_language_builds_and_speaks
# runs them.
TRANSLATION_STEPS = [
    "localedef -i it_IT -f UTF-8 it_IT.UTF-8",
    "echo it >>po/LINGUAS",
    "msginit --no-translator -l it_IT.UTF-8 -i po/voravaz.pot -o po/it.po",
    "LANGUAGE=it LC_ALL=it_IT.UTF-8 rivu missing-file",
]

# The one message that the test translates, with an accented letter, which
# only a catalog in the locale's charset holds.
MESSAGE = ("cannot open %s for reading",
           "non è possibile aprire %s in lettura")


def test_the_translation_steps_are_those_checked():
    assert translation_steps() == TRANSLATION_STEPS


def test_a_new_language_builds_and_speaks(tmp_path):
    """The Translations section's steps, then the Install section's, on a
    copy of the tree.  The locale is made in the test's own directory,
    which LOCPATH names to msginit and rivu, and rivu is installed under
    a prefix of the test's: the system's directories need root.  The
    tests are not built: the build does not try them."""
    for tool in ("localedef", "msginit", "msgfmt", "cmake", "ninja"):
        required_tool(tool)
    tree, locales, prefix = (tmp_path / "tree", tmp_path / "locales",
                             tmp_path / "prefix")
    copy_source(tree)
    locales.mkdir()
    env = base_env(LOCPATH=str(locales), CMAKE_BUILD_PARALLEL_LEVEL=JOBS,
                   PATH=f"{prefix / 'bin'}:{base_env()['PATH']}")

    def sh(command):
        return step(["sh", "-c", command], env=env, cwd=tree)

    make_locale, add_language, make_translation, try_it = translation_steps()
    sh(re.sub(r" (\S+)$", r' "$LOCPATH/\1"', make_locale))
    sh(add_language)
    # Nothing asked on the terminal, nothing looked up on the network.
    assert sh(make_translation) == "Created po/it.po.\n"
    translation = tree / "po" / "it.po"
    untranslated = f'msgid "{MESSAGE[0]}"\nmsgstr ""\n'
    text = translation.read_text(encoding="utf-8")
    assert '"Content-Type: text/plain; charset=UTF-8\\n"' in text
    assert untranslated in text
    translation.write_text(text.replace(
        untranslated, f'msgid "{MESSAGE[0]}"\nmsgstr "{MESSAGE[1]}"\n'),
        encoding="utf-8")

    configure, build, install = install_commands()
    sh(configure.replace("/usr/local", str(prefix)) + " -DRIVU_TESTS=OFF")
    sh(build)
    sh(install)
    r = subprocess.run(["sh", "-c", try_it], env=env, cwd=tmp_path,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=WAIT)
    said = (MESSAGE[1] % "\u2018missing-file\u2019").encode()
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr.startswith(b"rivu: " + said + b": "), r.stderr


def test_chroot_mounts_are_those_that_ci_makes():
    """The mounts that the Quick start gives a chroot for the tests are
    those that .ci/bare-machine makes in each bare root, whose suites pass
    there; ROOT stands for the root's directory, "$root" in the script."""
    (block,) = [b for b in code_blocks("Quick start", 4)
                if b[0].startswith("mount ")]
    script = (README.parent / ".ci" / "bare-machine").read_text()
    made = {line.strip() for line in script.split("\n")}
    as_made = [re.sub(r"ROOT/(\S+)", r'"$root/\1"', line) for line in block]
    assert [line for line in as_made if line not in made] == []
