"""A log that a fast writer fills while it is rotated over and over, by
renaming it and creating a new one and by copying and truncating it, and
rivu -F following it.

Which lines may be missing from rivu's output follows from how rivu
follows a name:
- A renamed file is still read through its descriptor until its status
  has stayed unchanged for a number of polls, so everything written to it
  is copied; then the name is reopened and the new file copied from its
  start.  Rename rotation loses nothing, as long as each new file is
  adopted before the next rotation (the writer waits for that).
- A truncation is seen at the next poll, and copying resumes at the new
  end: what was written after rivu's last read and before the truncation
  is lost.  So in each copy-and-truncate rotation the lines written just
  before it may be missing, as one run up to the last line written before
  the truncation, and nothing else.  The writer waits for the truncation
  to be reported before it writes again, since lines written between the
  truncation and its discovery would be lost as well.

Every line is one write of 16 bytes at an offset that is a multiple of 16,
so it never straddles a page and no read sees a part of it."""

import os
import re
import shutil
import time


LINE = b"%015d\n"
RECORD = re.compile(rb"\d{15}\n")
ROTATIONS = 100

TRUNCATED = b"rivu: log: file truncated\n"
REPLACED = b"rivu: 'log' has been replaced;  following end of new file\n"
GONE = b"rivu: 'log' has become inaccessible: No such file or directory\n"
APPEARED = b"rivu: 'log' has appeared;  following end of new file\n"


class Writer:
    """Appends numbered lines to the log, one write each, and rotates it."""

    def __init__(self, directory):
        self.directory = directory
        self.path = directory / "log"
        self.fd = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_EXCL
                          | os.O_APPEND, 0o644)
        self.written = 0

    def lines(self, n, pause_every=0):
        """Write the next N lines; with PAUSE_EVERY, pause briefly after
        every that many, so that rivu polls in between.  Returns the
        numbers written."""
        first = self.written
        for i in range(first, first + n):
            os.write(self.fd, LINE % i)
            if pause_every and (i - first) % pause_every == pause_every - 1:
                time.sleep(0.001)
        self.written = first + n
        return range(first, first + n)

    def rename_and_create(self):
        os.rename(self.path, self.directory / "log.1")
        fd = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_EXCL
                     | os.O_APPEND, 0o644)
        os.close(self.fd)
        self.fd = fd

    def copy_and_truncate(self):
        shutil.copyfile(self.path, self.directory / "log.1")
        os.truncate(self.path, 0)


def test_rotations_under_a_fast_writer(background, watched, tmp_path):
    writer = Writer(tmp_path)
    # From the first line on, however much the writer has written when
    # rivu starts.
    bg = background(["-F", "-n", "+1", "-s", "0.01", f"--pid={watched.pid}",
                     "log"], cwd=tmp_path)
    # Lines that may be missing: for each truncation, the lines written
    # just before it.
    may_lose = []
    renames = truncations = 0
    for rotation in range(ROTATIONS):
        # A first burst, all copied before the next one begins: rivu has
        # adopted the current file and read something of it.
        settled = writer.lines(500 + 37 * rotation % 1000)
        last = LINE % settled[-1]
        bg.wait_for(lambda b: b.out.endswith(last),
                    what=f"line {settled[-1]} before rotation {rotation}")
        burst = writer.lines(1000 + 53 * rotation % 2000, pause_every=200)
        if rotation % 2 == 0:
            writer.rename_and_create()
            renames += 1
        else:
            writer.copy_and_truncate()
            truncations += 1
            may_lose.append(burst)
            bg.wait_for(lambda b: b.err.count(TRUNCATED) == truncations,
                        what=f"the report of truncation {truncations}")
    final = writer.lines(1000)
    bg.wait_for(lambda b: b.out.endswith(LINE % final[-1]),
                what="the last line")
    watched.end()
    assert bg.wait_exit() == 0

    out = bg.out
    records = [out[i:i + 16] for i in range(0, len(out), 16)]
    corrupt = [r for r in records if not RECORD.fullmatch(r)]
    assert corrupt == []
    numbers = [int(r) for r in records]
    assert all(a < b for a, b in zip(numbers, numbers[1:])), \
        "lines duplicated or out of order"

    lost = set(range(writer.written)) - set(numbers)
    lost_in_bursts = 0
    for burst in may_lose:
        here = sorted(lost.intersection(burst))
        # Only a run that ends with the last line before the truncation.
        assert here == list(range(burst[-1] + 1 - len(here), burst[-1] + 1))
        lost_in_bursts += len(here)
    assert lost_in_bursts == len(lost), "lines lost outside a truncation"

    err = bg.err
    assert err.count(TRUNCATED) == truncations
    assert err.count(REPLACED) + err.count(APPEARED) == renames
    assert err.count(GONE) == err.count(APPEARED)
    assert set(err.splitlines(keepends=True)) <= {TRUNCATED, REPLACED, GONE,
                                                  APPEARED}
    print(f"{writer.written} lines written, {renames} renames "
          f"({err.count(APPEARED)} seen while the name was missing), "
          f"{truncations} truncations, {len(lost)} lines lost of "
          f"{sum(map(len, may_lose))} that might be")
