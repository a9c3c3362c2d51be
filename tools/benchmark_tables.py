#!/usr/bin/env python3
"""Runs the benchmark binaries of a build and writes their tables as Markdown,
each headed by where and when it was measured: the CPU model, its vector
features, the compiler, the lane path the library chose and the date.

    tools/benchmark_tables.py build/release                  # all tables, to stdout
    tools/benchmark_tables.py build/release --update docs/performance.md

With --update, each table replaces the text between the file's markers
<!-- benchmark-table:NAME --> and <!-- /benchmark-table:NAME --> (a marker
missing from the file is an error, and nothing is written). --core K pins
every run to CPU K (taskset), so that the ratios come from one core. The
tables are those the binaries print (see bench/); the script adds, to the
objectives' table, each objective's time over F1's at the same n: F1's is
the serial extended sum that every objective with an n-long sum contains,
the limit no such objective can beat.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys

TABLES = ("math", "objectives", "objectives-avx2", "batch", "problem", "python")
FEATURES = ("sse2", "avx", "avx2", "fma", "avx512f", "avx512dq", "asimd")


def fail(message):
    sys.exit(f"benchmark_tables: {message}")


def cpu():
    """The CPU model and the vector features it has, from /proc/cpuinfo."""
    fields, flags = {}, set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                key = key.strip()
                if key in ("flags", "Features"):
                    flags = flags or set(value.split())
                else:
                    fields.setdefault(key, value.strip())
    except OSError as error:
        fail(f"cannot read /proc/cpuinfo: {error}")
    model = fields.get("model name") or fields.get("Model") or "unknown CPU"
    if "cpu family" in fields:  # (a virtual machine's model name may be only the brand)
        model += f", family {fields['cpu family']} model {fields.get('model', '?')}"
    return model, [f for f in FEATURES if f in flags]


def compiler(build):
    """The build's C++ compiler and its version, from the CMake cache."""
    cache = os.path.join(build, "CMakeCache.txt")
    try:
        with open(cache) as f:
            text = f.read()
    except OSError as error:
        fail(f"{cache}: {error} (is {build} a configured build directory?)")
    path = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", text, re.M)
    build_type = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", text, re.M)
    name = path.group(1) if path else "c++"
    try:
        version = subprocess.run([name, "--version"], capture_output=True, text=True, check=True).stdout.splitlines()[0]
    except (OSError, subprocess.CalledProcessError, IndexError):
        version = name
    return version, build_type.group(1) if build_type and build_type.group(1) else "unknown build type"


def library_platform(build):
    """What the library reports about this machine (its math path)."""
    code = "import tolvex; print(tolvex.platform())"
    result = python(build, code)
    return result.strip()


def python(build, code):
    env = dict(os.environ, TOLVEX_LIBRARY_DIR=os.path.join(build, "lib"),
               PYTHONPATH=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))
    result = subprocess.run(["/usr/bin/python3", "-c", code], capture_output=True, text=True, env=env)
    if result.returncode != 0:
        fail(f"the Python measurement failed:\n{result.stderr}")
    return result.stdout


def run(build, binary, core, extra=(), env=None):
    """The binary's standard output; its summary table is at the end."""
    path = os.path.join(build, binary)
    if not os.access(path, os.X_OK):
        fail(f"{path} is not built (cmake --build {build})")
    command = ([shutil.which("taskset") or "taskset", "-c", str(core)] if core is not None else []) + [path, *extra]
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed ({result.returncode}):\n{result.stderr[-2000:]}")
    return result.stdout


def summary(output, header):
    """The lines of the table whose header line contains `header`, up to the
    end of the output."""
    lines = output.splitlines()
    for i in range(len(lines) - 1, -1, -1):
        if header in lines[i]:
            return [line.rstrip() for line in lines[i:] if line.strip()]
    fail(f"no table headed {header!r} in the benchmark's output")


def with_f1_distance(table):
    """The objectives' table with a column: ns/eval over F1's at the same n."""
    head, rows = table[0], table[1:]
    f1 = {}
    for row in rows:
        cells = row.split()
        if cells[0] == "F1":
            f1[cells[1]] = float(cells[2])
    out = [head + "   /F1"]
    for row in rows:
        cells = row.split()
        out.append(f"{row} {float(cells[2]) / f1[cells[1]]:8.2f}" if cells[1] in f1 else row)
    return out


PYTHON_CALL = r"""
import ctypes, json, timeit
import numpy as np
import tolvex
from tolvex._native import native
f1, f4 = tolvex.get("F1"), tolvex.get("F4")
x = np.random.default_rng(1).uniform(-5, 5, 10)
pointer = ctypes.byref(ctypes.c_double.from_buffer(x))
twin = f1._twin
points = np.random.default_rng(2).uniform(-5, 5, (10000, 10))
out = np.empty(10000)
batch = native().suite.tolvex_batch_double
info = ctypes.byref(f4._info)
def best(call, number):
    return min(timeit.repeat(call, number=number, repeat=%(repeat)d)) / number
rows = {
    "F1(x), n = 10, one call": best(lambda: f1(x), 20000),
    "the bare ctypes call of its twin": best(lambda: twin(10, pointer), 20000),
    "F4(points), 10000 x 10, one thread": best(lambda: f4(points, threads=1), 20),
    "tolvex_batch_double on the same points, through ctypes": best(
        lambda: batch(info, 10, 10000, points.ctypes.data, out.ctypes.data, 1), 20),
}
print(json.dumps({"helper": native().fastcall is not None, "rows": rows}))
"""


def python_table(build, quick):
    result = json.loads(python(build, PYTHON_CALL % {"repeat": 3 if quick else 15}))
    rows = result["rows"]
    names = list(rows)
    lines = [f"{'':58s} {'us':>10s} {'ratio':>8s}"]
    lines.append(f"{names[0]:58s} {rows[names[0]] * 1e6:10.3f} {rows[names[0]] / rows[names[1]]:8.2f}")
    lines.append(f"{names[1]:58s} {rows[names[1]] * 1e6:10.3f} {1.0:8.2f}")
    lines.append(f"{names[2]:58s} {rows[names[2]] * 1e6:10.1f} {rows[names[2]] / rows[names[3]]:8.3f}")
    lines.append(f"{names[3]:58s} {rows[names[3]] * 1e6:10.1f} {1.0:8.3f}")
    lines.append(f"(single calls through {'the compiled helper' if result['helper'] else 'ctypes: the helper is not built'})")
    return lines


def tables(build, core, quick, wanted):
    repetitions = ["--benchmark_repetitions=3", "--benchmark_min_time=0.005"] if quick else []
    out = {}
    if "math" in wanted:
        out["math"] = summary(run(build, "tolvex_bench_math", core, repetitions), "ns/element")
    if "objectives" in wanted:
        out["objectives"] = with_f1_distance(summary(run(build, "tolvex_bench_objectives", core, repetitions), "ns/eval"))
    forced = os.path.join(build, "forced", "avx2", "libtolvex.so")
    if "objectives-avx2" in wanted:
        if os.path.exists(forced):
            env = dict(os.environ, LD_PRELOAD=forced)
            out["objectives-avx2"] = with_f1_distance(
                summary(run(build, "tolvex_bench_objectives", core, repetitions, env), "ns/eval"))
        else:
            out["objectives-avx2"] = ["(no forced AVX2 build in this build directory)"]
    if "batch" in wanted:
        out["batch"] = summary(run(build, "tolvex_bench_batch", None, repetitions), "threads")
    if "problem" in wanted:
        out["problem"] = summary(run(build, "tolvex_bench_problem", core, repetitions), "direct ns")
    if "python" in wanted:
        out["python"] = python_table(build, quick)
    return out


def block(name, lines, where):
    path = " (the four-lane path: the forced AVX2 build preloaded)" if name == "objectives-avx2" else ""
    return f"Measured on {where}{path}:\n\n```\n" + "\n".join(lines) + "\n```\n"


def update(path, blocks):
    try:
        with open(path) as f:
            text = f.read()
    except OSError as error:
        fail(f"{path}: {error}")
    for name, content in blocks.items():
        start, end = f"<!-- benchmark-table:{name} -->", f"<!-- /benchmark-table:{name} -->"
        pattern = re.compile(re.escape(start) + r".*?" + re.escape(end), re.S)
        if not pattern.search(text):
            fail(f"{path}: no markers {start} ... {end}")
        text = pattern.sub(lambda _: f"{start}\n{content}{end}", text)
    partial = path + ".partial"
    try:
        with open(partial, "w") as f:
            f.write(text)
        os.replace(partial, path)
    except OSError as error:
        fail(f"{path}: cannot write: {error}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a configured and built build directory, e.g. build/release")
    parser.add_argument("--update", metavar="FILE", help="replace the tables between FILE's markers")
    parser.add_argument("--core", type=int, help="pin the single-thread runs to this CPU")
    parser.add_argument("--only", action="append", choices=TABLES, help="only these tables (repeatable)")
    parser.add_argument("--quick", action="store_true", help="few, short repetitions (a smoke run, not a measurement)")
    args = parser.parse_args()
    model, features = cpu()
    version, build_type = compiler(args.build)
    where = (f"{model} ({', '.join(features) or 'no vector features listed'}); {version}, {build_type}; "
             f"{library_platform(args.build)}; {datetime.date.today().isoformat()}")
    blocks = {name: block(name, lines, where)
              for name, lines in tables(args.build, args.core, args.quick, args.only or TABLES).items()}
    if args.update:
        update(args.update, blocks)
    else:
        for name, content in blocks.items():
            print(f"<!-- benchmark-table:{name} -->\n{content}<!-- /benchmark-table:{name} -->\n")


if __name__ == "__main__":
    main()
