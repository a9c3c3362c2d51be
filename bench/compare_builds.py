#!/usr/bin/env python3
"""Runs tolvex_bench_objectives of two builds in alternation and prints their
tables side by side, each cell the fastest of the rounds (on a shared machine
other tenants can only slow a run down).

    bench/compare_builds.py build/release/tolvex_bench_objectives \\
        build/platform/tolvex_bench_objectives --names correct platform

Two test builds of the library with one benchmark binary: the same binary
twice, each run with its own library preloaded (--preload A B), e.g. the
software 80-bit type against the x87 unit, both on the plain math path:

    bench/compare_builds.py build/release/tolvex_bench_objectives \
        build/release/tolvex_bench_objectives --names soft x87 \
        --preload build/release/forced/soft/libtolvex.so build/release/forced/plain/libtolvex.so

Columns per build: ns per evaluation, its floor (the math calls of that
build), objective/floor; the last column is build A's time over build B's."""
import argparse
import os
import subprocess
import sys


def table(binary, extra, preload):
    env = dict(os.environ, LD_PRELOAD=preload) if preload else None
    out = subprocess.run([binary, *extra], check=True, capture_output=True, text=True, env=env).stdout
    rows, started = {}, False
    for line in out.splitlines():
        fields = line.split()
        if "ns/eval" in fields:
            started = True
            continue
        if started and len(fields) == 8:
            label, n, ns, _, floor = fields[:5]
            rows[(label, int(n))] = (float(ns), float(floor))
    if not rows:
        sys.exit(f"{binary} printed no table")
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--names", nargs=2, default=["A", "B"])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--dims", default="10,100,1000", help="dimensions to show")
    parser.add_argument("--preload", nargs=2, default=["", ""], help="a library to preload for each build")
    args, extra = parser.parse_known_args()
    best = [{}, {}]
    for _ in range(args.rounds):
        for k, binary in enumerate((args.a, args.b)):
            for key, (ns, floor) in table(binary, extra, args.preload[k]).items():
                old = best[k].get(key, (float("inf"), float("inf")))
                best[k][key] = (min(old[0], ns), min(old[1], floor))
    dims = {int(d) for d in args.dims.split(",")}
    a, b = args.names
    print(f"{'':5} {'n':>5} {a + ' ns':>12} {'floor':>10} {'ratio':>6} {b + ' ns':>12} {'floor':>10} {'ratio':>6}"
          f" {a + '/' + b:>10}")
    keys = sorted(best[0], key=lambda k: (int(k[0][1:]), k[1]))
    for key in keys:
        if key[1] not in dims or key not in best[1]:
            continue
        (ns_a, fl_a), (ns_b, fl_b) = best[0][key], best[1][key]
        print(f"{key[0]:5} {key[1]:>5} {ns_a:>12.1f} {fl_a:>10.1f} {ns_a / fl_a:>6.3f} {ns_b:>12.1f} {fl_b:>10.1f}"
              f" {ns_b / fl_b:>6.3f} {ns_a / ns_b:>10.3f}")


if __name__ == "__main__":
    main()
