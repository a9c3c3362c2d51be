#!/usr/bin/env python3
"""Runs the benchmark binaries of a build and writes their tables as Markdown,
each headed by where and when it was measured: the CPU model, its vector
features, the compiler, the lane path the library chose and the date.

    tools/benchmark_tables.py build/release                  # all tables, to stdout
    tools/benchmark_tables.py build/release --update docs/performance.md docs/cluster.md

With --update, each table replaces the text between the markers
<!-- benchmark-table:NAME --> and <!-- /benchmark-table:NAME --> in every
given file that holds them (a table whose markers no file holds is an
error, and nothing is written). --core K pins
every run to CPU K (taskset), so that the ratios come from one core. The
tables are those the binaries print (see bench/); the script adds, to the
objectives' table, each objective's time over F1's at the same n: F1's is
the serial extended sum that every objective with an n-long sum contains,
the limit no such objective can beat.
"""
import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = ("math", "objectives", "objectives-avx2", "batch-points", "groups", "groups-avx2", "batch", "problem",
          "optimisers", "python", "campaign")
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
    return python(build, "-c", "import tolvex; print(tolvex.platform())").strip()


def python(build, *arguments):
    """The standard output of Debian's Python (numpy's) with the package and
    this build's libraries."""
    env = dict(os.environ, TOLVEX_LIBRARY_DIR=os.path.join(build, "lib"), PYTHONPATH=os.path.join(REPO, "python"))
    result = subprocess.run(["/usr/bin/python3", *arguments], capture_output=True, text=True, env=env)
    if result.returncode != 0:
        fail(f"python3 {' '.join(arguments)} failed:\n{result.stderr[-2000:]}")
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
    """The lines of the last table whose header line contains `header`, up to
    the next blank line."""
    lines = output.splitlines()
    for i in range(len(lines) - 1, -1, -1):
        if header in lines[i]:
            table = []
            for line in lines[i:]:
                if not line.strip():
                    break
                table.append(line.rstrip())
            return table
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


def python_table(build, name):
    """The output of one of the Python package's benchmarks (python/bench/),
    unpinned: both also time work on all cores."""
    output = python(build, os.path.join(REPO, "python", "bench", name))
    return [line.rstrip() for line in output.splitlines() if line.strip()]


def tables(build, core, quick, wanted):
    repetitions = ["--benchmark_repetitions=3", "--benchmark_min_time=0.005"] if quick else []
    out = {}
    if "math" in wanted:
        out["math"] = summary(run(build, "tolvex_bench_math", core, repetitions), "ns/element")
    if "objectives" in wanted or "batch-points" in wanted:
        output = run(build, "tolvex_bench_objectives", core, repetitions)  # (one run, both tables)
        if "objectives" in wanted:
            out["objectives"] = with_f1_distance(summary(output, "ns/eval"))
        if "batch-points" in wanted:
            out["batch-points"] = summary(output, "batch/single")
    forced = os.path.join(build, "forced", "avx2", "libtolvex.so")
    if "groups" in wanted:
        out["groups"] = summary(run(build, "tolvex_bench_point_groups", core, repetitions), "group/single")
    if "groups-avx2" in wanted:
        if os.path.exists(forced):
            table = summary(run(build, "tolvex_bench_point_groups", core, repetitions, dict(os.environ, LD_PRELOAD=forced)),
                            "group/single")
            # The single calls are the four-lane ones: the eight-lane groups do not belong beside them.
            out["groups-avx2"] = [row for row in table if "eight-lanes" not in row]
        else:
            out["groups-avx2"] = ["(no forced AVX2 build in this build directory)"]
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
    if "optimisers" in wanted:
        out["optimisers"] = summary(run(build, "tolvex_bench_optimisers", core, repetitions), "overhead")
    if "python" in wanted:
        out["python"] = python_table(build, "bench_python.py")
    if "campaign" in wanted:
        out["campaign"] = python_table(build, "bench_campaign.py")
    return out


def block(name, lines, where):
    path = " (the four-lane path: the forced AVX2 build preloaded)" if name == "objectives-avx2" else ""
    return f"Measured on {where}{path}:\n\n```\n" + "\n".join(lines) + "\n```\n"


def update(paths, blocks):
    """Each table into every file that holds its markers; every table must
    find them in one file at least, or nothing is written."""
    texts = {}
    for path in paths:
        try:
            with open(path) as f:
                texts[path] = f.read()
        except OSError as error:
            fail(f"{path}: {error}")
    for name, content in blocks.items():
        start, end = f"<!-- benchmark-table:{name} -->", f"<!-- /benchmark-table:{name} -->"
        pattern = re.compile(re.escape(start) + r".*?" + re.escape(end), re.S)
        holders = [path for path, text in texts.items() if pattern.search(text)]
        if not holders:
            fail(f"{', '.join(paths)}: no markers {start} ... {end}")
        for path in holders:
            texts[path] = pattern.sub(lambda _: f"{start}\n{content}{end}", texts[path])
    for path, text in texts.items():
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
    parser.add_argument("--update", metavar="FILE", nargs="+", help="replace the tables between these files' markers")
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
