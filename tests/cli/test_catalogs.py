"""The translations in po/: complete, current with the template, and
faithful to what a translation must keep (options, columns, suffixes)."""

import re
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

from harness import base_env, required_tool

PO = Path(__file__).resolve().parents[2] / "po"
TEMPLATE = PO / "voravaz.pot"


def listed_languages():
    words = []
    for line in (PO / "LINGUAS").read_text().splitlines():
        words += line.split("#", 1)[0].split()
    return words


LANGUAGES = listed_languages()

# The quotation marks each translation gives names in messages.
MARKS = {
    "de": ("\u201e", "\u201c"),
    "fr": ("\u00ab\u00a0", "\u00a0\u00bb"),
}


def gettext_run(*args):
    return subprocess.run([required_tool(args[0])] + list(args[1:]),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, env=base_env())


def read_mo(path):
    """The messages of a compiled catalog: msgid -> msgstr."""
    data = path.read_bytes()
    order = "<" if struct.unpack_from("<I", data)[0] == 0x950412de else ">"
    _, _, count, ids, strs = struct.unpack_from(order + "5I", data)

    def string(table, i):
        length, offset = struct.unpack_from(order + "2I", data, table + 8 * i)
        return data[offset:offset + length].decode("utf-8")
    return {string(ids, i): string(strs, i)
            for i in range(count) if string(ids, i)}


def compiled_messages(language, directory):
    """The messages of LANGUAGE's .po, compiled with msgfmt."""
    mo = directory / f"{language}.mo"
    r = gettext_run("msgfmt", "--check", "-o", str(mo),
                    str(PO / f"{language}.po"))
    assert r.returncode == 0, r.stderr
    return read_mo(mo)


@pytest.fixture(scope="module", params=LANGUAGES)
def catalog(request, tmp_path_factory):
    """(language, its messages)."""
    language = request.param
    return language, compiled_messages(language,
                                       tmp_path_factory.mktemp(language))


def header_field(text, name):
    return re.search(rf'^"{name}: (.*)\\n"$', text, re.M).group(1)


def test_refreshing_the_template_changes_it_only_for_a_changed_message(
        tmp_path):
    tree = tmp_path / "tree"
    for part in ("src", "lib", "po"):
        shutil.copytree(PO.parent / part, tree / part)
    template = tree / "po" / "voravaz.pot"
    # A date that no fresh extraction gives.
    tracked = re.sub(r'(?m)^"POT-Creation-Date: .*\\n"$',
                     r'"POT-Creation-Date: 2000-01-01 00:00+0000\\n"',
                     template.read_text())
    assert "2000-01-01" in tracked
    template.write_text(tracked)

    command = [
        required_tool("cmake"), f"-DXGETTEXT={required_tool('xgettext')}",
        f"-DSOURCE_DIR={tree}", f"-DWORK_DIR={tmp_path}",
        "-DVERSION=" + header_field(tracked, "Project-Id-Version").split()[-1],
        "-DBUGS_ADDRESS=" + header_field(tracked, "Report-Msgid-Bugs-To"),
        "-P", str(tree / "po" / "pot.cmake")]

    def refresh():
        r = subprocess.run(command, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        assert r.returncode == 0, r.stdout
        return template.read_text()

    # The creation date alone is no reason to rewrite the template.
    assert refresh() == tracked
    source = tree / "src" / "rivu.cpp"
    source.write_text(source.read_text().replace(
        '"no files remaining"', '"no file remains"'))
    changed = refresh()
    assert 'msgid "no file remains"' in changed
    assert 'msgid "no files remaining"' not in changed
    assert "2000-01-01" not in changed


def test_the_languages_are_listed():
    assert sorted(LANGUAGES) == sorted(MARKS)
    for language in LANGUAGES:
        assert (PO / f"{language}.po").is_file(), f"{language}.po is missing"


@pytest.mark.parametrize("language", LANGUAGES)
def test_every_message_is_translated(language):
    r = gettext_run("msgfmt", "--check", "--statistics", "-o", "/dev/null",
                    str(PO / f"{language}.po"))
    assert r.returncode == 0, r.stderr
    # Fuzzy and untranslated entries would be counted after the translated.
    assert re.fullmatch(r"\d+ translated messages?\.\n", r.stderr), r.stderr


@pytest.mark.parametrize("language", LANGUAGES)
def test_translation_is_current_with_the_template(language):
    po = str(PO / f"{language}.po")
    missing = gettext_run("msgcmp", po, str(TEMPLATE))
    assert missing.returncode == 0, (
        f"{language}.po lacks messages of the template:\n{missing.stderr}")
    stale = gettext_run("msgcmp", "--use-untranslated", str(TEMPLATE), po)
    assert stale.returncode == 0, (
        f"{language}.po holds messages the template no longer has:\n"
        f"{stale.stderr}")


# An option line starts with two or six blanks and a dash; its head runs
# up to the blanks before its description.
OPTION_LINE = re.compile(r"( {2}| {6})(-\S.*?)( {2,}|$)")


def layout(text):
    """The option heads with the column of their description (None when
    it starts on the next line), and the indents of the other lines."""
    heads, indents = [], []
    for line in text.splitlines():
        m = OPTION_LINE.match(line)
        if m:
            heads.append((m.group(2), m.end() if m.group(3) else None))
        elif line:
            indents.append(len(line) - len(line.lstrip(" ")))
    return heads, indents


def test_help_paragraphs_keep_their_columns(catalog):
    language, messages = catalog
    paragraphs = {k: v for k, v in messages.items() if layout(k)[0]}
    assert len(paragraphs) >= 7, "the option paragraphs were not found"
    for msgid, msgstr in paragraphs.items():
        heads, _ = layout(msgid)
        columns = {c for _, c in heads if c is not None}
        assert len(columns) == 1, msgid
        column = columns.pop()
        translated_heads, indents = layout(msgstr)
        assert translated_heads == heads, msgstr
        # Other lines go on with a description, two columns further in,
        # or start one below an option too long to share its line.
        assert set(indents) <= {column, column + 2}, msgstr
        for line in (msgstr % ((10,) * msgstr.count("%d"))).splitlines():
            assert len(line) <= 79, f"{language}: line too long: {line!r}"


# Text that a translation must keep as it is, wherever the original has it.
KEPT = [
    "{name|descriptor}",
    "b 512, kB 1000, K 1024, MB 1000*1000, M 1024*1024,",
    "GB 1000*1000*1000, G 1024*1024*1024",
    "T, P, E, Z, Y.",
    "vuodo voravaz '%s invocation'",
    "<https://rivu.example.org/license>",
]

OPTION_NAME = re.compile(r"(?<![\w-])--?[A-Za-z][\w-]*")


def test_options_suffixes_and_commands_are_not_translated(catalog):
    language, messages = catalog
    for msgid, msgstr in messages.items():
        assert (sorted(set(OPTION_NAME.findall(msgstr)))
                == sorted(set(OPTION_NAME.findall(msgid)))), (language, msgstr)
        for text in KEPT:
            if text in msgid:
                assert text in msgstr, (language, text, msgstr)


# 'quoted' words of the original, except the command to type, which keeps
# its shell quotes.
QUOTED = re.compile(r"(?<![\w'])'([^']+)'(?!\w)")


def test_quotations_use_the_language_marks(catalog):
    language, messages = catalog
    opening, closing = MARKS[language]
    assert (messages["`"], messages["'"]) == (opening, closing)
    quoted = 0
    for msgid, msgstr in messages.items():
        for word in QUOTED.findall(msgid):
            if f"'{word}'" in "".join(KEPT):
                continue
            quoted += 1
            assert f"{opening}{word}{closing}" in msgstr, (word, msgstr)
    assert quoted >= 3, "the quoted words of the help were not found"


def test_french_spacing(tmp_path):
    """A no-break space before : ; ! ? and inside the guillemets."""
    assert "fr" in LANGUAGES, "fr is not listed in LINGUAS"
    for msgstr in compiled_messages("fr", tmp_path).values():
        text = re.sub(r"<[^>]*>", "", msgstr)  # addresses keep their colon
        assert not re.search("(^|[^\u00a0])[:;!?]", text), msgstr
        assert text.count("\u00ab") == text.count("\u00ab\u00a0"), msgstr
        assert text.count("\u00bb") == text.count("\u00a0\u00bb"), msgstr
