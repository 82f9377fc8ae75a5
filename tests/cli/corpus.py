"""The corpus: awkward inputs and the counts that matter for each, on
which every selection is checked against its plain definition (harness's
selection), through every way of reading.  The line and the byte
selections of it are run from two files, test_corpus_lines.py and
test_corpus_bytes.py, so that CTest runs the two halves at once."""

import random

import pytest

from harness import args_for, around_the_end, fifos, run, selection


def cycle(size, period):
    """SIZE bytes of text in which every PERIOD-th byte is a newline."""
    line = (b"abcdefghijklmnopqrstuvwxyz" * (period // 26 + 1))[:period - 1]
    return ((line + b"\n") * (size // period + 1))[:size]


def big_input():
    """A few megabytes of lines of random length, the last unterminated."""
    rng = random.Random(11)
    lines, size = [], 0
    while size < 3_000_000:
        lines.append(b"%d \r\0%s\n" % (len(lines), b"w" * rng.randrange(3000)))
        size += len(lines[-1])
    return b"".join(lines) + b"unterminated"


def many_lines():
    """Several megabytes of short lines of random length, the last
    unterminated."""
    rng = random.Random(7)
    return b"".join(b"%d %s\n" % (i, b"w" * rng.randrange(0, 200))
                    for i in range(60000)) + b"last"


CORPUS = {
    "empty": b"",
    "one-byte": b"x",
    "one-newline": b"\n",
    "unterminated": b"a\nb\nc",
    "empty-lines": b"x\n\n\n",
    "no-newline-3000": b"y" * 3000,
    "no-newline-5000": b"y" * 5000,
    "few-newlines": b"\n" * 25,
    "only-newlines": b"\n" * 2100,
    "crlf": b"".join(b"record %d\r\n" % i for i in range(200)),
    "nul-bytes": b"\0a\0\n\0\0\n" * 300 + b"\0",
    "awkward-bytes": b"nul\0byte\ncr\r\nbad\xff\xfe utf8\n\x80\x81\n" * 20,
    "text": b"".join(b"line %d\n" % i for i in range(1, 31)),
    "long-lines": b"".join(bytes([65 + i]) * (1000 + 300 * i) + b"\n"
                           for i in range(6)) + b"last",
    "long-lines-terminated": b"".join(bytes([65 + i]) * (1500 + i) + b"\n"
                                      for i in range(12)),
    # A newline as the last byte of every block, with and without a byte
    # after the last one, and of every block but the last.
    "block-lines": (b"z" * 1023 + b"\n") * 3,
    "block-lines-and-byte": (b"z" * 1023 + b"\n") * 3 + b"q",
    "four-block-lines": (b"z" * 1023 + b"\n") * 4,
    "four-block-lines-and-byte": (b"z" * 1023 + b"\n") * 4 + b"q",
    "block-lines-but-the-last": (b"z" * 1023 + b"\n") * 3 + b"z" * 1023,
    # A newline as the first byte of a block.
    "newline-opens-block": b"q" * 1024 + b"\n" + b"r" * 1023 + b"\n\n",
    **{f"size-{n}": cycle(n, 10)
       for n in (1023, 1024, 1025, 2047, 2048, 2049, 4095, 4096, 4097)},
    "big": big_input(),
    "many-lines": many_lines(),
}

# Counts tried on every input but the big ones, which have only a few.
COUNTS = [0, 1, 2, 3, 10, 11, 24, 25, 26, 1000, 1023, 1024, 1025, 2047,
          2048, 2049, 3072, 10 ** 9, 2 ** 63, 2 ** 64 - 1]
BIG_COUNTS = {
    "big": [1, 1025, 10 ** 9, 2 ** 64 - 1],
    "many-lines": [10, 5000, 300000],
}


def counts_for(name, option):
    """The counts to try OPTION with on the input NAME: the common ones, or
    those of a big input, and those around its end but for the input of
    many lines, whose end is like that of the other big one."""
    counts = BIG_COUNTS.get(name, COUNTS)
    if name != "many-lines":
        counts = counts + around_the_end(CORPUS[name], option)
    return set(counts)


def plan(options):
    """(arguments, option, count, input names) for every run of the
    differential of OPTIONS."""
    cases = []
    for option in options:
        by_count = {}
        for name in CORPUS:
            for k in counts_for(name, option):
                by_count.setdefault(k, []).append(name)
        for k, names in sorted(by_count.items()):
            if option == "-n K" and k == 10:
                cases.append(([], option, k, names))
            cases.append((args_for(option, k), option, k, names))
    return cases


def header(operand, first):
    name = b"standard input" if operand == "-" else operand.encode()
    return b"%s==> %s <==\n" % (b"" if first else b"\n", name)


def first_difference(got, pieces):
    """Where GOT first departs from the concatenation of PIECES, a list of
    (label, bytes)."""
    pos = 0
    for label, want in pieces:
        part = got[pos:pos + len(want)]
        if part != want:
            i = next((j for j, (a, b) in enumerate(zip(part, want))
                      if a != b), len(part))
            return (f"{label}: differs at byte {i} of {len(want)}; "
                    f"got {got[pos + i:pos + i + 40]!r}, "
                    f"want {want[i:i + 40]!r}")
        pos += len(want)
    return f"{len(got) - pos} bytes too many: {got[pos:pos + 40]!r}"


def check_batch(args, operands, option, k, stdin=b""):
    """Run rivu with ARGS on OPERANDS, (operand, label, data) triples, and
    compare its output with the headers and the selection by OPTION with
    the count K of each."""
    r = run(args + [arg for arg, _, _ in operands], stdin=stdin)
    pieces = []
    for i, (arg, label, data) in enumerate(operands):
        # Without following, a count of 0 from the end reads nothing at all,
        # not even to write a header.
        if "+" in option or k != 0:
            if len(operands) > 1:
                pieces.append((f"header of {label}", header(arg, i == 0)))
            pieces.append((label, selection(data, option, k)))
    want = b"".join(p for _, p in pieces)
    assert (r.returncode, r.stderr) == (0, b""), args
    assert r.stdout == want, f"{args}: " + first_difference(r.stdout, pieces)


@pytest.fixture(scope="module")
def corpus_files(tmp_path_factory):
    directory = tmp_path_factory.mktemp("corpus")
    paths = {}
    for name, data in CORPUS.items():
        paths[name] = str(directory / name)
        with open(paths[name], "wb") as f:
            f.write(data)
    return paths


def cases(options):
    """Parametrize a test over every run of the differential of OPTIONS,
    with the arguments (args), option, count (k) and input names (names)
    of each."""
    runs_of = plan(options)
    return pytest.mark.parametrize("args,option,k,names", runs_of,
                                   ids=[" ".join(args) or "default"
                                        for args, _, _, _ in runs_of])


def check_case(corpus_files, directory, args, option, k, names):
    """One run reads every input NAMES as a regular file and through a FIFO
    made in DIRECTORY, and one of them, a different one from count to count,
    through a pipe on standard input; a second run reads the same files
    with the pipe method forced."""
    files = [(corpus_files[n], f"file {n}", CORPUS[n]) for n in names]
    piped = names[k % len(names)]
    stdin = [("-", f"standard input {piped}", CORPUS[piped])]
    with fifos(directory, [CORPUS[n] for n in names]) as paths:
        fifo = [(p, f"fifo {n}", CORPUS[n]) for p, n in zip(paths, names)]
        check_batch(args, files + stdin + fifo, option, k, CORPUS[piped])
    presumed = [(corpus_files[n], f"presumed pipe {n}", CORPUS[n])
                for n in names]
    check_batch(["---presume-input-pipe"] + args, presumed, option, k)
