"""The shell completions: bash's through bash-completion, driven as
readline would drive it, and zsh's through a real line editor on a
pseudo-terminal."""

import os
import pathlib
import subprocess

import pytest

from harness import help_options, required_tool
from install_support import SOURCE

BASH_COMPLETION = pathlib.Path("/usr/share/bash-completion/bash_completion")

# Sources bash-completion and ours, then completes the words given as
# arguments, the last one being completed, as if the line had been typed
# as $LINE; prints one candidate per line.
BASH_DRIVER = r"""
source "$BASH_COMPLETION" || exit 1
source "$RIVU_COMPLETION" || exit 1
function=$(complete -p rivu | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
compopt() { :; }  # only meaningful while readline waits for the reply
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE=$LINE
COMP_POINT=${#LINE}
COMPREPLY=()
"$function" rivu "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""

# Set up in the interactive zsh: our completion first in fpath, compinit,
# and Tab bound to a widget that completes the line and writes the buffer
# and every match that the completion system added to $RIVU_OUT.
ZSH_SETUP = r"""
PS1='' PS2='' RPS1=''
fpath=($RIVU_COMPLETION_DIR $fpath)
autoload -Uz compinit && compinit -u -D
typeset -ga rivu_matches
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"
    return
  fi
  local -a hits
  builtin compadd -A hits "$@"
  rivu_matches+=($hits)
  builtin compadd "$@"
}
rivu-capture() {
  rivu_matches=()
  zle complete-word
  print -rl -- "buffer:$BUFFER" "${(@)rivu_matches/#/match:}" >$RIVU_OUT.new
  mv $RIVU_OUT.new $RIVU_OUT
}
zle -N rivu-capture
bindkey '^I' rivu-capture
"""

# Runs an interactive zsh on a pseudo-terminal, types the line given as
# argument and a Tab, and waits for the report of the widget; without a
# terminal there is nothing to wait for.
ZSH_DRIVER = r"""
zmodload zsh/zpty || exit 1
zpty rivu zsh -f -i || exit 1
zpty -w rivu "source ${(q)RIVU_SETUP}"
zpty -w -n rivu "$1"$'\t'
for i in {1..600}; do
  [[ -e $RIVU_OUT ]] && break
  sleep 0.1
done
zpty -d rivu
cat $RIVU_OUT
"""


def bash_complete(words, line, cwd=SOURCE):
    required_tool("bash")
    assert BASH_COMPLETION.is_file(), \
        "bash-completion is not installed (scripts/check installs it)"
    env = dict(os.environ, BASH_COMPLETION=str(BASH_COMPLETION),
               RIVU_COMPLETION=str(SOURCE / "completion/rivu.bash"),
               LINE=line)
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", BASH_DRIVER,
                        "bash"] + words, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=env, cwd=cwd,
                       timeout=60)
    assert r.returncode == 0 and not r.stderr, r.stderr.decode()
    return sorted(r.stdout.decode().split())


def zsh_complete(line, tmp_path, cwd=SOURCE):
    """The buffer after Tab, and the matches offered."""
    required_tool("zsh")
    setup = tmp_path / "setup.zsh"
    setup.write_text(ZSH_SETUP)
    out = tmp_path / "out"
    out.unlink(missing_ok=True)
    env = {k: v for k, v in os.environ.items() if k != "FPATH"}
    env.update(RIVU_COMPLETION_DIR=str(SOURCE / "completion"),
               RIVU_SETUP=str(setup), RIVU_OUT=str(out),
               HOME=str(tmp_path), TERM="dumb")
    r = subprocess.run(["zsh", "-f", "-c", ZSH_DRIVER, "zsh", line],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, cwd=cwd, timeout=120)
    assert out.exists(), \
        f"zsh did not complete the line: {r.stderr.decode()}"
    report = out.read_text().split("\n")
    buffer = report[0][len("buffer:"):]
    matches = sorted(m[len("match:"):] for m in report[1:]
                     if m.startswith("match:"))
    return buffer, matches


# The words as bash splits them with "=" among its word breaks (its
# default) and without, the line as typed, and the candidates expected.
BASH_CASES = [
    (["rivu", "--fo"], "rivu --fo", ["--follow"]),
    (["rivu", "--follow="], "rivu --follow=", ["descriptor", "name"]),
    (["rivu", "--follow", "=", ""], "rivu --follow=", ["descriptor", "name"]),
    (["rivu", "--follow", "=", "n"], "rivu --follow=n", ["name"]),
    (["rivu", "--sl"], "rivu --sl", ["--sleep-interval="]),
    (["rivu", "--", "--f"], "rivu -- --f", []),
]


@pytest.fixture
def operands(tmp_path):
    """A directory holding a file and a directory that begin alike."""
    (tmp_path / "ops").mkdir()
    (tmp_path / "ops/log.txt").write_bytes(b"")
    (tmp_path / "ops/logs").mkdir()
    return tmp_path / "ops"


@pytest.mark.parametrize("words, line, expected", BASH_CASES)
def test_bash_completion(words, line, expected):
    assert bash_complete(words, line) == expected


@pytest.mark.parametrize("words, line", [
    (["rivu", "lo"], "rivu lo"),
    (["rivu", "-n", "3", "-f", "lo"], "rivu -n 3 -f lo"),
])
def test_bash_completion_offers_files(operands, words, line):
    assert bash_complete(words, line, cwd=operands) == ["log.txt", "logs"]


def bash_candidates(options):
    """The words that bash offers for OPTIONS, help_options' map: a long
    option whose argument cannot be left out comes with its "="."""
    return sorted(name + "=" if requires_argument else name
                  for name, requires_argument in options.items())


# Every option that the help lists, and no other: an option added to the
# program without its completion fails here.
@pytest.mark.parametrize("word", ["-", "--"])
def test_bash_completion_offers_every_option_of_the_help(rivu_path, word):
    options = {name: requires_argument
               for name, requires_argument in help_options().items()
               if name.startswith(word)}
    assert "--max-unchanged-stats" in options, "the help lists no options"
    assert bash_complete(["rivu", word], f"rivu {word}") == \
        bash_candidates(options)


@pytest.mark.pseudo_terminal
@pytest.mark.parametrize("line, buffer, matches", [
    ("rivu --fo", "rivu --follow=", ["--follow"]),
    ("rivu --follow=", "rivu --follow=", ["descriptor", "name"]),
    ("rivu --follow=d", "rivu --follow=descriptor ", ["descriptor"]),
])
def test_zsh_completion(tmp_path, line, buffer, matches):
    assert zsh_complete(line, tmp_path) == (buffer, matches)


@pytest.mark.pseudo_terminal
@pytest.mark.parametrize("line, buffer, matches", [
    ("rivu lo", "rivu log", ["log.txt", "logs"]),
    ("rivu -n 3 -f lo", "rivu -n 3 -f log", ["log.txt", "logs"]),
    ("rivu log.", "rivu log.txt ", ["log.txt"]),
])
def test_zsh_completion_offers_files(tmp_path, operands, line, buffer,
                                     matches):
    assert zsh_complete(line, tmp_path, cwd=operands) == (buffer, matches)


@pytest.mark.pseudo_terminal
def test_zsh_completion_offers_every_option_of_the_help(rivu_path, tmp_path):
    options = sorted(help_options())
    assert "--max-unchanged-stats" in options, "the help lists no options"
    _, matches = zsh_complete("rivu -", tmp_path)
    assert matches == options
