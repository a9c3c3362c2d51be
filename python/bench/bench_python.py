"""Overhead of the Python package over the C library.

    TOLVEX_LIBRARY_DIR=build/release/lib PYTHONPATH=python /usr/bin/python3 python/bench/bench_python.py

Prints: the time of a single evaluation (against the bare ctypes call of
the twin and the C time per point of a batch), the throughput of a
100,000-point batch at n = 10 against the C batch entry point called with
ready buffers, and a 1,000 x 1,000 batch of F4 against a plain vectorised
numpy Rastrigin (a user's alternative; it is not bit-exact).
"""
import ctypes
import time

import numpy as np

import tolvex
from tolvex._native import native


def best_of(repeats, function):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    rng = np.random.default_rng(1)
    f1, f4 = tolvex.get("F1"), tolvex.get("F4")
    lib = native().suite

    x = rng.uniform(-5, 5, 10)
    calls = 100_000
    single = best_of(5, lambda: [f1(x) for _ in range(calls)]) / calls
    twin, pointer = f1._twin, ctypes.byref(ctypes.c_double.from_buffer(x))
    bare = best_of(5, lambda: [twin(10, pointer) for _ in range(calls)]) / calls
    points = rng.uniform(-5, 5, (1_000_000, 10))
    out = np.empty(len(points))
    c_per_point = best_of(5, lambda: lib.tolvex_batch_double(ctypes.byref(f1._info), 10, len(points), points.ctypes.data,
                                                             out.ctypes.data, 1)) / len(points)
    print(f"single call, F1 n=10: {single * 1e9:8.0f} ns per call from Python "
          f"({'the compiled helper' if native().fastcall is not None else 'ctypes: the helper is not built'}), "
          f"{bare * 1e9:.0f} ns for the bare ctypes call of its twin, {c_per_point * 1e9:.1f} ns per point in C")

    points = rng.uniform(-5, 5, (100_000, 10))
    out = np.empty(len(points))
    for threads in (1, 0):
        python = best_of(7, lambda: f4(points, threads=threads))
        c = best_of(7, lambda: lib.tolvex_batch_double(ctypes.byref(f4._info), 10, len(points), points.ctypes.data,
                                                       out.ctypes.data, threads))
        label = "all threads" if threads == 0 else "1 thread"
        print(f"batch 100,000 x 10, F4, {label:11s}: Python {len(points) / python / 1e6:6.2f} M points/s, "
              f"C {len(points) / c / 1e6:6.2f} M points/s, Python/C time {python / c:.3f}")

    points = rng.uniform(-5, 5, (1000, 1000))
    shift = tolvex.tables["rastrigin"][:1000]

    def numpy_rastrigin():
        z = points - shift
        return np.sum(z * z - 10.0 * np.cos(2.0 * np.pi * z) + 10.0, axis=1) - 330.0

    for threads in (1, 0):
        ours = best_of(5, lambda: f4(points, threads=threads))
        theirs = best_of(5, numpy_rastrigin)
        label = "all threads" if threads == 0 else "1 thread"
        print(f"batch 1,000 x 1,000, F4, {label:11s}: tolvex {ours * 1e3:7.2f} ms, numpy {theirs * 1e3:7.2f} ms, "
              f"numpy/tolvex {theirs / ours:.2f}")
    gap = np.max(np.abs(f4(points) - numpy_rastrigin()))
    print(f"largest difference between the two: {gap:.3g} (numpy's sum is pairwise and in double)")


if __name__ == "__main__":
    main()
