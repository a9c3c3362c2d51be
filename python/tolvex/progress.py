"""A progress bar for campaigns: runs done, runs in all and the time left,
on standard error when it is a terminal, and nothing otherwise. tqdm draws it
when it is installed (Debian's python3-tqdm); otherwise a plain line does."""
import sys
import time


class _Line:
    """[#####     ] 12/950 runs, 3 min 20 s left"""

    def __init__(self, total, unit, stream):
        self.total, self.unit, self.stream = total, unit, stream
        self.done, self.start = 0, time.monotonic()
        self._draw()

    def _draw(self):
        filled = 30 * self.done // max(self.total, 1)
        left = ""
        if 0 < self.done < self.total:
            seconds = round((time.monotonic() - self.start) / self.done * (self.total - self.done))
            left = f", {seconds // 60} min {seconds % 60} s left" if seconds >= 60 else f", {seconds} s left"
        self.stream.write(f"\r[{'#' * filled}{' ' * (30 - filled)}] {self.done}/{self.total} {self.unit}{left}   ")
        self.stream.flush()

    def update(self, n=1):
        self.done += n
        self._draw()

    def close(self):
        self.stream.write("\r" + " " * 79 + "\r")
        self.stream.flush()


class Progress:
    """update() once per run completed; close() at the end. Off when
    `enabled` is false, when there is nothing to do, or when the stream is
    not a terminal."""

    def __init__(self, total, unit="runs", enabled=True, stream=None):
        stream = sys.stderr if stream is None else stream
        self.bar = None
        if not enabled or total == 0 or not getattr(stream, "isatty", lambda: False)():
            return
        try:
            from tqdm import tqdm
        except ImportError:
            self.bar = _Line(total, unit, stream)
        else:
            self.bar = tqdm(total=total, unit=f" {unit}", file=stream, leave=False, dynamic_ncols=True)

    def update(self, n=1):
        if self.bar is not None:
            self.bar.update(n)

    def close(self):
        if self.bar is not None:
            self.bar.close()
            self.bar = None
