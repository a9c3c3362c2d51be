import concurrent.futures
import ctypes
import os
import pickle
import platform
import struct
import subprocess
import sys

import numpy as np
import pytest

import tolvex
from tolvex._native import native

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GOLDEN_DIR = os.path.join(REPO, "tests", "golden")


def golden_file():
    """The golden vectors of the library's math mode. The platform mode's pin
    glibc 2.36 on its FMA code path and are skipped elsewhere."""
    if tolvex.math() == "correct":
        return os.path.join(GOLDEN_DIR, "vectors.txt")
    if platform.libc_ver() != ("glibc", "2.36"):
        pytest.skip(f"platform-math vectors pin glibc 2.36, not {platform.libc_ver()}")
    with open("/proc/cpuinfo") as f:
        flags = next((line.split() for line in f if line.startswith("flags")), [])
    if "fma" not in flags or "avx2" not in flags:
        pytest.skip("platform-math vectors pin glibc's FMA code path; this CPU lacks FMA or AVX2")
    tunables = os.environ.get("GLIBC_TUNABLES", "")
    if "-FMA" in tunables or "-AVX2" in tunables:
        pytest.skip(f"platform-math vectors pin glibc's FMA code path; GLIBC_TUNABLES={tunables} turns it off")
    return os.path.join(GOLDEN_DIR, "vectors_platform.txt")


def bits(value):
    """The 64 bits of a double, or the 80 meaningful bits of a long double."""
    if isinstance(value, np.longdouble):
        return np.array([value], dtype=np.longdouble).tobytes()[:10]
    return struct.pack("<d", float(value))


def golden_cases():
    """(function name, n, x, expected) for the objectives and their twins."""
    cases = []
    with open(golden_file()) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.split()
            name, n, result = fields[0], int(fields[1]), fields[3]
            if name.endswith("NoDesplazamiento") or name == "f_10" or n == 0:
                continue
            x = np.array([float(v) for v in fields[4:]], dtype=np.float64)
            cases.append((name, n, x, result))
    return cases


def test_single_and_batch_results_equal_the_golden_vectors():
    by_shape = {}
    for name, n, x, result in golden_cases():
        twin = name.startswith("Double_")
        objective = tolvex.get(name)
        if n not in objective.dimensions:
            continue
        if twin:
            expected = float.fromhex(result)
            got = objective(x)
            assert bits(got) == bits(expected), (name, n)
        else:
            expected = _strtold(result)
            got = objective.extended(x)
            assert bits(got) == bits(expected), (name, n)
        by_shape.setdefault((name, n), []).append((x, result))
    # The same points as one batch per (function, n), on several thread counts.
    for (name, n), rows in by_shape.items():
        objective = tolvex.get(name)
        points = np.stack([x for x, _ in rows])
        for threads in (1, 3, None):
            if name.startswith("Double_"):
                out = objective(points, threads=threads)
                assert [bits(v) for v in out] == [bits(float.fromhex(r)) for _, r in rows], name
            else:
                out = objective.extended(points, threads=threads)
                assert [bits(v) for v in out] == [bits(_strtold(r)) for _, r in rows], name


def _strtold(text):
    """A %La string as numpy.longdouble, exactly: C's scanf writes all 80 bits
    into numpy's buffer (numpy's own parsing goes through double)."""
    libc = ctypes.CDLL(None)
    sscanf = libc.sscanf
    out = np.zeros(1, dtype=np.longdouble)
    assert sscanf(text.encode(), b"%Lf", ctypes.c_void_p(out.ctypes.data)) == 1
    return out[0]


def test_suite_metadata_comes_from_the_registry():
    objectives = tolvex.suite()
    assert [o.label for o in objectives] == [f"F{i}" for i in range(1, 20)]
    f12 = tolvex.get("f12")
    assert f12 is tolvex.get("f_Hybrid_12") is tolvex.get("Double_f_Hybrid_12")
    assert f12.dimensions == range(4, 1001)
    assert f12.optimum_region == (-100.0, 100.0)
    assert tolvex.get("F7").search_domain == (-10.0, 10.0)
    assert tolvex.get("F2").shift_vector == "schwefel"
    for o in objectives:
        lo, hi = o.search_domain
        assert lo <= o.optimum_region[0] and o.optimum_region[1] <= hi
        for n in (o.dimensions.start, 10):
            x = o.optimum(n)
            assert bits(o.extended(x)) == bits(o.value_at_optimum(n))
    assert tolvex.get("F19").value_at_optimum(3) == 1
    assert tolvex.get("F1").value_at_optimum(5) == -450


def test_inputs_of_other_types_and_layouts_are_converted():
    f4 = tolvex.get("F4")
    x = np.linspace(-2, 2, 30).reshape(3, 10)
    expected = f4(x)
    assert f4(x.tolist()).tolist() == expected.tolist()
    assert f4(np.asfortranarray(x)).tolist() == expected.tolist()
    assert f4(x.astype(np.float32).astype(np.float64)).shape == (3,)
    wide = np.zeros((3, 20))
    wide[:, ::2] = x
    assert f4(wide[:, ::2]).tolist() == expected.tolist()  # non-contiguous
    assert f4(list(range(10))) == f4(np.arange(10, dtype=np.int64))
    assert isinstance(f4(np.zeros(10)), float)
    assert f4(np.zeros((0, 10))).shape == (0,)
    assert f4.extended(np.zeros(10)).dtype == np.longdouble


def test_single_calls_through_the_compiled_helper_give_the_ctypes_bits():
    # The helper is built beside the libraries wherever Python's headers are;
    # it takes only C-contiguous vectors of doubles of an accepted length and
    # hands everything else back (None) to the converting path.
    fast = native().fastcall
    if fast is None:
        pytest.skip("the single-call helper was not built here: single calls go through ctypes")
    import array

    rng = np.random.default_rng(5)
    for o in tolvex.suite():
        bound = fast.bind(o._info.twin, o.dimensions.start, o.dimensions.stop - 1)
        for n in (o.dimensions.start, 10, 1000):
            x = rng.uniform(*o.search_domain, n)
            through_ctypes = o._twin(n, x.ctypes.data)
            read_only = x.copy()
            read_only.flags.writeable = False
            for vector in (x, read_only, array.array("d", x)):
                assert bits(fast.call(bound, vector)) == bits(through_ctypes), (o.label, n)
    bound = fast.bind(tolvex.get("F12")._info.twin, 4, 1000)
    handed_back = [np.zeros(3), np.zeros(1001), np.zeros(20)[::2], np.zeros(10, dtype=np.float32),
                   np.zeros((2, 10)), np.zeros(10).astype(">f8"), [0.0] * 10, "text", None]
    assert [fast.call(bound, v) for v in handed_back] == [None] * len(handed_back)


def test_batches_through_the_compiled_helper_give_the_single_calls_bits():
    # An (m, n) C-contiguous float64 array goes straight to the C batch; any
    # other layout or type is handed back (None) and converted; both give
    # each row's single call, special values included.
    fast = native().fastcall
    if fast is None:
        pytest.skip("the compiled helper was not built here: batches go through ctypes")
    rng = np.random.default_rng(6)
    for o in tolvex.suite():
        for n, m in ((o.dimensions.start, 1), (10, 17), (100, 3)):
            points = rng.uniform(*o.search_domain, (m, n))
            points[0, 0] = np.inf if m > 1 else points[0, 0]
            single = [bits(o(row.copy())) for row in points]
            out = np.empty(m)
            assert fast.batch(o._bound, points, out, 1) == 0
            assert [bits(v) for v in out] == single, (o.label, n, m)
            for layout in (points, np.asfortranarray(points), points.astype(">f8"), points.tolist()):
                assert [bits(v) for v in o(layout)] == single, (o.label, n, m)
    f12 = tolvex.get("F12")
    out = np.empty(2)
    handed_back = [(np.zeros((2, 3)), out), (np.zeros((2, 1001)), out), (np.zeros((2, 20))[:, ::2], out),
                   (np.zeros((2, 10), dtype=np.float32), out), (np.zeros((3, 10)), out), (np.zeros(10), out),
                   (np.zeros((2, 10)), np.empty(2, dtype=np.float32)), (np.zeros((2, 10)), np.empty(3))]
    read_only = np.empty(2)
    read_only.flags.writeable = False
    handed_back.append((np.zeros((2, 10)), read_only))
    assert [fast.batch(f12._bound, x, o, 1) for x, o in handed_back] == [None] * len(handed_back)


@pytest.mark.parametrize("call, message", [
    (lambda: tolvex.get("F4")(np.zeros((2, 2, 2))), "shape"),
    (lambda: tolvex.get("F4")(np.float64(1.0)), "shape"),
    (lambda: tolvex.get("F4")(np.zeros(1001)), "1 to 1000 components"),
    (lambda: tolvex.get("F12")(np.zeros(3)), "4 to 1000 components"),
    (lambda: tolvex.get("F4")(np.zeros((4, 0))), "not 0"),
    (lambda: tolvex.get("F4")(["a", "b"]), "cannot convert"),
    (lambda: tolvex.get("F4")(np.zeros((2, 5)), threads=-1), "threads"),
    (lambda: tolvex.get("F42"), "unknown objective"),
    (lambda: tolvex.get(4), "string"),
    (lambda: tolvex.get("F12").optimum(2), "4 to 1000"),
])
def test_errors_are_value_errors_with_a_clear_message(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_tables_are_views_of_the_library_arrays():
    sphere = tolvex.tables["sphere"]
    assert sphere.shape == (1000,) and tolvex.tables["f_bias"].tolist() == [-450, -450, 390, -330, -180, -140]
    f1 = tolvex.get("F1")
    saved = sphere[0]
    try:
        sphere[0] = 0.0
        x = np.zeros(1)
        assert f1(x) == -450.0                           # Python write, C reads
        c_view = ctypes.c_double.in_dll(native().core, "sphere")
        c_view.value = 3.0                               # C-side write, Python sees it
        assert sphere[0] == 3.0 and f1(x) == -441.0
    finally:
        sphere[0] = saved
    with pytest.raises(KeyError):
        tolvex.tables["nope"]
    assert len(tolvex.tables) == 14


def _evaluate(objective):
    return objective.label, objective(np.full(10, 0.5))


def test_objectives_pickle_by_label_and_work_in_a_process_pool():
    f4 = tolvex.get("F4")
    assert pickle.loads(pickle.dumps(f4)) is f4
    assert len(pickle.dumps(f4)) < 200
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        results = dict(pool.map(_evaluate, tolvex.suite()))
    assert results == {o.label: o(np.full(10, 0.5)) for o in tolvex.suite()}


def test_missing_libraries_are_reported_with_what_was_tried(tmp_path):
    env = dict(os.environ, TOLVEX_LIBRARY_DIR=str(tmp_path))
    code = "import tolvex; tolvex.get('F1')"
    run = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         cwd=os.path.join(REPO, "python"))
    if "Tried" not in run.stderr:  # the libraries may still be found next to the package or by the loader
        assert run.returncode == 0
    else:
        assert str(tmp_path) in run.stderr and "TOLVEX_LIBRARY_DIR" in run.stderr


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", head[16:24])


def test_plots_produce_pngs_of_the_requested_size(tmp_path):
    pictures = pytest.importorskip("tolvex.plot")
    out = tmp_path / "f4.png"
    pictures.landscape("F4", out, size=(4, 3), dpi=100, resolution=60)
    assert png_size(out) == (400, 300) and out.stat().st_size > 10000
    out = tmp_path / "f12.png"
    pictures.landscape("F12", out, n=8, axes=(1, 3), style="surface", size=(5, 4), dpi=80, resolution=40)
    assert png_size(out) == (400, 320)
    log = tmp_path / "run.csv"
    log.write_text("# tolvex run log, version 1\n"
                   "objective,dimension,repetition,optimiser,master_seed,evaluations,best_error\n"
                   "F1,2,0,DE,1,1,10\nF1,2,0,DE,1,10,0.5\nF1,2,0,DE,1,25,0\n"
                   "F1,2,1,DE,1,1,12\nF1,2,1,DE,1,10,1.5\nF1,2,1,DE,1,25,0.01\n")
    out = tmp_path / "conv.png"
    pictures.convergence(log, out, size=(4, 3), dpi=100)
    assert png_size(out) == (400, 300)
    cli = subprocess.run([sys.executable, "-m", "tolvex", "plot", "convergence", str(log), "--out",
                          str(tmp_path / "cli.png")], capture_output=True, text=True,
                         cwd=os.path.join(REPO, "python"))
    assert cli.returncode == 0, cli.stderr
    assert png_size(tmp_path / "cli.png")[0] > 0
    bad = subprocess.run([sys.executable, "-m", "tolvex", "plot", "landscape", "F99", "--out",
                          str(tmp_path / "x.png")], capture_output=True, text=True, cwd=os.path.join(REPO, "python"))
    assert bad.returncode == 2 and "unknown objective" in bad.stderr



def test_ctypes_mirrors_match_the_c_layout():
    """Every structure the package mirrors has the C sizes and offsets (a
    mismatch would read the wrong bytes, or crash, silently)."""
    from tolvex import _native

    program = os.environ.get("TOLVEX_STRUCT_LAYOUT")
    if not program:
        pytest.skip("TOLVEX_STRUCT_LAYOUT is not set")
    mirrors = {"tolvex_objective": _native.ObjectiveInfo, "tolvex_run_settings": _native.RunSettings,
               "tolvex_trace_point": _native.TracePoint, "tolvex_run_result": _native.RunResult,
               "tolvex_plan": _native.Plan, "tolvex_record": _native.Record, "tolvex_optimiser": _native.Optimiser,
               "tolvex_run_key": _native.RunKey, "tolvex_output_format": _native.OutputFormat,
               "tolvex_problem_info": _native.ProblemInfo, "tolvex_parameter": _native.Parameter,
               "tolvex_campaign_settings": _native.CampaignSettings}
    layouts = {}
    for line in subprocess.run([program], capture_output=True, text=True, check=True).stdout.splitlines():
        name, size, *offsets = line.split()
        layouts[name] = (int(size), [int(o) for o in offsets])
    assert set(layouts) == set(mirrors)
    for name, mirror in mirrors.items():
        offsets = [getattr(mirror, field).offset for field, _ in mirror._fields_]
        assert (ctypes.sizeof(mirror), offsets) == layouts[name], name


def test_platform_names_this_machine_and_its_math_path():
    # The CPU's features choose the path; the library reports the one in use.
    with open("/proc/cpuinfo") as f:
        flags = next((line.split() for line in f if line.startswith("flags")), [])
    text = tolvex.platform()
    assert text.startswith("x86-64; extended arithmetic: x87 hardware; math: "), text
    if tolvex.math() == "correct" and "avx512f" in flags:
        assert text.endswith("LLVM's cos, sin and exp, eight-lane AVX-512 kernels, powers with FMA"), text
    elif tolvex.math() == "correct" and "avx2" in flags and "fma" in flags:
        assert text.endswith("LLVM's cos, sin and exp, four-lane AVX2 kernels, powers with FMA"), text


def test_the_packages_copies_of_the_headers_constants_agree_with_it():
    # Every "NAME = value  # TOLVEX_NAME" in the package is the value the C
    # header defines for TOLVEX_NAME.
    import re
    include = os.path.join(os.path.dirname(__file__), "..", "..", "include")
    header = "".join(open(os.path.join(include, *name)).read() for name in (("tolvex.h",), ("tolvex", "suite.h")))
    defined = {name: int(value) for name, value in re.findall(r"#define (TOLVEX_\w+) \(?(-?\d+)\)?", header)}
    package = os.path.join(os.path.dirname(__file__), "..", "tolvex")
    copies = []
    for name in sorted(os.listdir(package)):
        if name.endswith(".py"):
            text = open(os.path.join(package, name)).read()
            copies += [(name, value, macro) for value, macro in re.findall(r"= (-?\d+)  # (TOLVEX_\w+)", text)]
    assert len(copies) >= 5
    for name, value, macro in copies:
        assert macro in defined, f"{name}: {macro} is not in the headers"
        assert int(value) == defined[macro], f"{name}: {macro} = {value}, the header says {defined[macro]}"
