#!/usr/bin/env python3
"""Random search as an external optimiser for `tolvex run --external`.

    tolvex run --objectives F1,F4 --dims 2,10 --reps 3 --name my-rs \
        --external 'python3 examples/random_search.py'

It draws every point as `tolvex run --optimiser random` does: splitmix64
seeded with the run's seed, each coordinate lower + (upper - lower) * u with
u uniform in [0, 1) from 53 bits. So its runs reach the same errors at the
same evaluations. An optional argument M asks for the points M at a time
("batch M"), which changes nothing in the record.

It reads the run from the environment (TOLVEX_DIMENSION, TOLVEX_LOWER,
TOLVEX_UPPER, TOLVEX_SEED) and speaks the line protocol: it writes a point
as one line of numbers (hex floats here, which read back exactly), reads
one error per point, then "continue" or "done".
"""
import os
import sys

MASK = (1 << 64) - 1


class SplitMix64:
    """The generator of tolvex's reference optimisers."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit(self):
        return (self.next() >> 11) * 2.0**-53


def main():
    n = int(os.environ["TOLVEX_DIMENSION"])
    lower, upper = float(os.environ["TOLVEX_LOWER"]), float(os.environ["TOLVEX_UPPER"])
    rng = SplitMix64(int(os.environ["TOLVEX_SEED"]))
    batch = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    best = float("inf")
    while True:
        if batch > 1:
            print(f"batch {batch}")
        for _ in range(batch):
            print(" ".join((lower + (upper - lower) * rng.unit()).hex() for _ in range(n)))
        sys.stdout.flush()
        for _ in range(batch):
            best = min(best, float(sys.stdin.readline()))
        if sys.stdin.readline().strip() == "done":
            print(f"random search: best error {best}", file=sys.stderr)
            return


if __name__ == "__main__":
    main()
