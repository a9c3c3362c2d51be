"""tools/benchmark_tables.py on this build: a short run of two tables into a
page with markers, each headed by where it was measured."""
import os
import subprocess
import sys

import pytest

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(REPO, "tools", "benchmark_tables.py")
LIBRARY_DIR = os.environ.get("TOLVEX_LIBRARY_DIR")


def build_dir():
    build = os.path.dirname(LIBRARY_DIR) if LIBRARY_DIR else None
    if build is None or not os.access(os.path.join(build, "tolvex_bench_math"), os.X_OK):
        pytest.skip("the benchmarks are not built in this build (TOLVEX_LIBRARY_DIR's parent)")
    return build


def test_tables_replace_their_markers_and_name_the_machine(tmp_path):
    build = build_dir()
    page = tmp_path / "page.md"
    page.write_text("before\n<!-- benchmark-table:math -->\nold\n<!-- /benchmark-table:math -->\nbetween\n"
                    "<!-- benchmark-table:python -->\n<!-- /benchmark-table:python -->\nafter\n")
    subprocess.run([sys.executable, SCRIPT, build, "--quick", "--only", "math", "--only", "python",
                    "--update", str(page)], check=True, capture_output=True, text=True)
    text = page.read_text()
    assert "old" not in text and text.startswith("before\n") and text.endswith("after\n") and "between" in text
    with open("/proc/cpuinfo") as f:
        model = next(line.split(":", 1)[1].strip() for line in f if line.startswith(("model name", "Model")))
    headers = [line for line in text.splitlines() if line.startswith("Measured on ")]
    assert len(headers) == 2
    for header in headers:
        assert model in header and "Release" in header and "math: " in header
        assert any(word in header for word in ("g++", "c++", "clang")), header
        assert header.rstrip(":").endswith(__import__("datetime").date.today().isoformat())
    assert "ns/element" in text and "pow(s,0.1)" in text and "single call, F1 n=10" in text


def test_a_page_without_the_markers_is_refused_untouched(tmp_path):
    build = build_dir()
    page = tmp_path / "page.md"
    page.write_text("no markers here\n")
    result = subprocess.run([sys.executable, SCRIPT, build, "--quick", "--only", "python", "--update", str(page)],
                            capture_output=True, text=True)
    assert result.returncode != 0 and "no markers <!-- benchmark-table:python -->" in result.stderr
    assert page.read_text() == "no markers here\n"
