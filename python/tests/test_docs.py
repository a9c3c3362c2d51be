"""Every command and code block of the README and the manual (docs/), run as
a user would run it.

Each block with a language is matched to a runner below; a block without
one fails the test, so a new block cannot go untested (blocks without a
language are output, and MyST directives are not code). Campaign sizes are
scaled down where a page shows a full campaign (the substitutions are listed
with each runner), and the cluster block runs its scheduler and worker on
loopback."""
import glob
import os
import re
import socket
import subprocess
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
CLI = os.environ.get("TOLVEX_CLI")
LIBRARY_DIR = os.environ.get("TOLVEX_LIBRARY_DIR")


PAGES = ["README.md"] + sorted(os.path.relpath(p, REPO) for p in glob.glob(os.path.join(REPO, "docs", "*.md")))
# CTest runs each page's blocks as a test of its own (TOLVEX_DOCS_PAGES).
BLOCK_PAGES = os.environ.get("TOLVEX_DOCS_PAGES", "").split() or PAGES


def blocks_of(page):
    """(page, language, text, line) of every fenced block with a language in
    one page (MyST directives are not code)."""
    out, language, lines, start = [], None, [], 0
    with open(os.path.join(REPO, page)) as f:
        for number, line in enumerate(f, start=1):
            fence = re.match(r"^```(\{?[\w-]*\}?)\s*$", line)
            if fence and language is None:
                language, lines, start = fence.group(1), [], number
            elif fence:
                if language and not language.startswith("{"):
                    out.append((page, language, "".join(lines), start))
                language = None
            elif language is not None:
                lines.append(line)
    return out


def blocks():
    return [block for page in BLOCK_PAGES for block in blocks_of(page)]


@pytest.fixture
def shell(tmp_path):
    """Runs shell text in a scratch folder where `tolvex` and `python3` are the
    build's tool and this interpreter (Debian's, with numpy)."""
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    os.symlink(CLI, bin_dir / "tolvex")
    os.symlink(sys.executable, bin_dir / "python3")
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}",
               PYTHONPATH=os.path.join(REPO, "python"))

    def run(text, timeout=600):
        r = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", text], cwd=tmp_path, env=env,
                           capture_output=True, text=True, timeout=timeout)
        assert r.returncode == 0, f"{text}\n{r.stdout}\n{r.stderr}"
        return r

    run.folder = tmp_path
    return run


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def quick_start(text, shell):
    # CI runs the two commands themselves on a fresh machine (.ci/run calls
    # the same script and workflow); here the main job runs as written.
    ci = open(os.path.join(REPO, ".ci", "run")).read()
    assert "tools/install-prerequisites.sh" in ci and "cmake --workflow --preset release" in text
    assert "cmake --workflow --preset release" in ci
    main_job = re.search(r"\./build/release/(tolvex run [^\n]*)", text).group(1)
    (shell.folder / "build").mkdir()
    out = shell(main_job).stdout
    assert "solved (<1e-8)" in out and (shell.folder / "build" / "run.csv").stat().st_size > 0


def eval_from_any_language(text, shell):
    (shell.folder / "my_optimiser.py").write_text("print('1 2 3 4')\nprint('0x1p-1 0 0 0')\n")
    out = shell(text).stdout.split()
    assert len(out) == 4 and out[2].startswith("0x")


def python_block(text, shell):
    (shell.folder / "block.py").write_text(text)
    shell("python3 block.py")


def install_python_package(text, shell):
    # A fresh build tree instead of the preset's (the test must not reconfigure
    # the tree it runs in), libraries only to keep it short; then the package
    # is imported from where the install put it.
    home = shell.folder / "home"
    site = home / ".local" / "lib" / "python3.11" / "site-packages"
    commands = text.replace("$HOME", str(home))
    commands = commands.replace("cmake --preset release",
                                f"cmake -S {REPO} -B {shell.folder}/build -DTOLVEX_BUILD_TESTS=OFF "
                                "-DTOLVEX_BUILD_BENCHMARKS=OFF -DTOLVEX_BUILD_EXAMPLES=OFF -DTOLVEX_BUILD_CLI=OFF")
    commands = commands.replace("cmake --build --preset release", f"cmake --build {shell.folder}/build -j 2")
    commands = commands.replace("build/release", f"{shell.folder}/build")
    shell(commands, timeout=1200)
    check = (f"cd / && env -u TOLVEX_LIBRARY_DIR PYTHONPATH={site} python3 -c "
             "'import tolvex; f = tolvex.get(\"F1\"); print(f(f.optimum(3)))'")
    assert shell(check).stdout.strip() == "-450.0"


SCALED = ("--dims 10,30,50 --reps 25", "--dims 4,5 --reps 2 --budget 300")


def shards_and_merge(text, shell):
    shell(text.replace(*SCALED))
    assert (shell.folder / "ioh-data" / "IOHprofiler_f1_F1.json").exists()
    assert (shell.folder / "run.csv").read_text().startswith("# tolvex run log")


def dask_cluster(text, shell):
    # The head node and the worker machines, on loopback.
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    env = dict(os.environ, PYTHONPATH=os.path.join(REPO, "python"))
    lines = [line.split("#")[0].strip() for line in text.replace("\\\n", " ").splitlines()]
    scheduler_line, worker_line, run_line = [line for line in lines if line]
    assert scheduler_line == "dask scheduler" and "dask worker tcp://HEAD:8786" in worker_line
    dask = [sys.executable, "-m", "distributed.cli.dask_scheduler"]
    scheduler = subprocess.Popen(dask + ["--host", "127.0.0.1", "--port", str(port), "--dashboard-address", ":0"],
                                 cwd=shell.folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    worker = None
    try:
        time.sleep(3)
        worker = subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", address, "--nworkers", "2",
                                   "--nthreads", "1", "--no-dashboard"],
                                  cwd=shell.folder, env=dict(env, TOLVEX_LIBRARY_DIR=LIBRARY_DIR or ""),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(3)
        shell(run_line.replace("tcp://HEAD:8786", address).replace(*SCALED))
        assert (shell.folder / "ioh-data" / "IOHprofiler_f1_F1.json").exists()
    finally:
        for process in (worker, scheduler):
            if process is not None:
                process.terminate()
                process.wait(timeout=30)


def python_campaign(text, shell):
    # A loopback cluster instead of the head node, one repetition at n = 2.
    text = text.replace('tolvex.dask_executor("tcp://HEAD:8786")', "tolvex.dask_executor(n_workers=2)")
    text = text.replace("dimensions=[10, 30], repetitions=25", "dimensions=[4], repetitions=1")
    python_block("if __name__ == '__main__':\n" + "".join("    " + line + "\n" for line in text.splitlines()), shell)
    campaign_line = (shell.folder / "run.csv").read_text().splitlines()[1]
    assert " budget=5000xn " in campaign_line and " F=0.8 " in campaign_line, campaign_line


def c_snippet(text, shell):
    # The statements, in a main() of their own.
    includes = "".join(line + "\n" for line in text.splitlines() if line.startswith("#include"))
    body = "".join("  " + line + "\n" for line in text.splitlines() if not line.startswith("#include"))
    (shell.folder / "snippet.c").write_text(includes + "int main(void) {\n" + body +
                                            "  return (double)v == d ? 0 : 1;  /* the twin is the extended result rounded */\n}\n")
    lib = LIBRARY_DIR or os.path.join(os.path.dirname(CLI), "lib")
    shell(f"cc -std=c99 -Wall -Werror snippet.c -I{REPO}/include -L{lib} -ltolvex -Wl,-rpath,{lib} -o snippet "
          "&& ./snippet")


def experiment_block(text, shell):
    # As written: 15 short runs.
    python_block(text, shell)
    assert len((shell.folder / "my-es.jsonl").read_text().splitlines()) == 15
    assert (shell.folder / "ioh-my-es" / "IOHprofiler_f4_F4.json").exists()


def experiment_on_a_pool(text, shell):
    # The serial block's optimiser saved as my_optimisers.py, as the page
    # says; the pool's records are the serial loop's bytes.
    serial = [t for _, lang, t, _ in blocks_of("docs/own-optimiser.md") if 'tolvex.Experiment("my-es"' in t
              and "ProcessPoolExecutor" not in t]
    assert len(serial) == 1
    (shell.folder / "my_optimisers.py").write_text(serial[0].split("exp = ")[0])
    python_block(serial[0], shell)
    python_block(text, shell)
    assert (shell.folder / "my-es-pool.jsonl").read_bytes() == (shell.folder / "my-es.jsonl").read_bytes()


def c_program(text, shell):
    (shell.folder / "program.c").write_text(text)
    lib = LIBRARY_DIR or os.path.join(os.path.dirname(CLI), "lib")
    shell(f"cc -std=c99 -Wall -Werror program.c -I{REPO}/include -L{lib} -ltolvex_suite -ltolvex "
          f"-Wl,-rpath,{lib} -o program && ./program")
    assert '"evaluations":5000,' in (shell.folder / "my-search.jsonl").read_text()


def c_campaign(text, shell):
    # The statements in a main() of their own: eight runs, each budget 5000 x n.
    (shell.folder / "campaign.c").write_text('#include <stddef.h>\n#include "tolvex/suite.h"\nint main(void) {\n' +
                                             text + "\n  return 0;\n}\n")
    lib = LIBRARY_DIR or os.path.join(os.path.dirname(CLI), "lib")
    shell(f"cc -std=c99 -Wall -Werror campaign.c -I{REPO}/include -L{lib} -ltolvex_suite -ltolvex "
          f"-Wl,-rpath,{lib} -o campaign && ./campaign")
    lines = (shell.folder / "runs.jsonl").read_text().splitlines()
    assert len(lines) == 8 and '"evaluations":10000,' in lines[0] and '"budget_per_dimension":5000' in lines[0]


def cpp_campaign(text, shell):
    # The whole program, as written: twelve runs and every output.
    (shell.folder / "campaign.cpp").write_text(text)
    lib = LIBRARY_DIR or os.path.join(os.path.dirname(CLI), "lib")
    shell(f"c++ -std=c++17 -Wall -Werror campaign.cpp -I{REPO}/include -L{lib} -ltolvex_suite -ltolvex "
          f"-Wl,-rpath,{lib} -o campaign && ./campaign")
    lines = (shell.folder / "my-search.jsonl").read_text().splitlines()
    assert len(lines) == 12 and '"algorithm":"my-search"' in lines[0] and '"evaluations":4000,' in lines[0]
    assert (shell.folder / "my-search.csv").read_text().startswith("# tolvex run log")
    assert (shell.folder / "my-search-ioh" / "IOHprofiler_f4_F4.json").exists()


def pagmo_campaign(text, shell):
    # The example as built here, on a smaller campaign.
    program = os.environ.get("TOLVEX_PAGMO")
    if not program:
        pytest.skip("the pagmo example is not built (Debian: libpagmo-dev)")
    shell(text.replace("build/release/tolvex_pagmo_campaign", program).replace("F1,F9 10 5 20000", "F1,F9 5 2 2000"))
    assert (shell.folder / "pagmo-report" / "index.html").exists()


def reference_archive(text, shell):
    # As written: the package's archive listed and verified, a user's runs
    # reported beside two of its optimisers (with the archive's math: a
    # build with the platform's libm cannot give its bits).
    import tolvex
    from tolvex import reference

    if tolvex.math() != reference.index()["tolvex_math"]:
        pytest.skip(f"the archive was made with math {reference.index()['tolvex_math']}, not {tolvex.math()}")
    # (verify makes a run of every part again, the largest a few minutes' work.)
    out = shell(text, timeout=1800).stdout
    assert "reference runs made again" in out and "tolvex " in out.splitlines()[0], out
    assert "DE (reference)" in (shell.folder / "report" / "index.html").read_text()


def external_optimiser(text, shell):
    shell(text.replace("examples/", f"{REPO}/examples/"))
    assert len((shell.folder / "my-rs.jsonl").read_text().splitlines()) == 12
    assert (shell.folder / "my-rs-ioh" / "IOHprofiler_f4_F4.json").exists()


def install_to_prefix(text, shell):
    # The build this test runs in, installed into a scratch home.
    home = shell.folder / "home"
    build = os.path.dirname(CLI)
    out = shell(text.replace('"$HOME/.local"', f'"{home}/.local"').replace("build/release", build)).stdout
    assert re.search(r"^tolvex \d+\.\d+\.\d+$", out, re.M), out  # the installed tool's --version
    assert (home / ".local" / "bin" / "tolvex").exists()
    assert (home / ".local" / "include" / "tolvex.h").exists()


def c_program_from_an_install(text, shell):
    # The page's C program, built against this build installed into a scratch
    # home by the page's commands, and run as built.
    page = open(os.path.join(REPO, "docs", "own-optimiser.md")).read()
    program = [t for p, lang, t, _ in blocks_of("docs/own-optimiser.md") if lang == "c" and "tolvex_problem_open" in t]
    assert len(program) == 1 and "my_search.c" in page
    (shell.folder / "my_search.c").write_text(program[0])
    home = shell.folder / "home"
    shell(text.replace('"$HOME/tolvex"', f'"{home}/tolvex"').replace('"$HOME/tolvex/lib/pkgconfig"',
                                                                      f'"{home}/tolvex/lib/pkgconfig"')
          .replace("build/release", os.path.dirname(CLI)))
    assert '"evaluations":5000,' in (shell.folder / "my-search.jsonl").read_text()


def pip_into_a_venv(text, shell):
    # From the scratch folder: the source tree's package and this build's
    # libraries, as the page's paths would name them from the tree's root.
    lib = LIBRARY_DIR or os.path.join(os.path.dirname(CLI), "lib")
    commands = text.replace("./python", f"{REPO}/python").replace('"$PWD/build/release/lib"', f'"{lib}"')
    # (Not the source tree's package: the one pip installed.)
    out = shell("unset PYTHONPATH\n" + commands + "\nvenv/bin/python -c 'import tolvex; print(tolvex.__file__)'",
                timeout=600).stdout
    assert "/venv/" in out.strip().splitlines()[-1], out
    out = "\n".join(out.strip().splitlines()[:-1])
    assert out.strip().splitlines()[-1] == "-450.0", out
    assert (shell.folder / "venv" / "bin" / "python").exists()


def r_experiment(text, shell):
    # The page's R code, with the R package built against this build
    # installed into a scratch prefix; its records then go to tolvex report.
    import shutil
    if shutil.which("Rscript") is None:
        pytest.skip("R is not installed (Debian: r-base-dev)")
    build = os.path.dirname(CLI)
    prefix, library = shell.folder / "prefix", shell.folder / "rlib"
    library.mkdir()
    # (From a copy: R CMD INSTALL builds its objects inside the package's folder.)
    shutil.copytree(os.path.join(REPO, "bindings", "r"), shell.folder / "r-package")
    shell(f'cmake --install "{build}" --prefix "{prefix}" > /dev/null && '
          f'PKG_CONFIG_PATH="$(ls -d {prefix}/lib*/pkgconfig {prefix}/lib/*/pkgconfig 2>/dev/null | head -1)" '
          f'R CMD INSTALL --no-test-load -l "{library}" r-package > /dev/null', timeout=600)
    (shell.folder / "page.R").write_text(text)
    out = shell(f'R_LIBS="{library}" Rscript page.R', timeout=600).stdout
    assert "optim-NM" in out, out
    records = (shell.folder / "optim-nm.jsonl").read_text().splitlines()
    assert len(records) == 2 * 2 * 5 and all('"algorithm":"optim-NM"' in r for r in records)
    shell("tolvex report optim-nm.jsonl --out report-nm > /dev/null", timeout=600)
    assert (shell.folder / "report-nm" / "index.html").stat().st_size > 0


def merge_campaigns_for_iohanalyzer(text, shell):
    shell(text)
    for algorithm in ("DE", "RS"):
        assert (shell.folder / "for-iohanalyzer" / algorithm / "IOHprofiler_f4_F4.json").exists(), algorithm


def build_the_manual(text, shell):
    # Warnings are errors; the HTML has a page per topic.
    out_dir = shell.folder / "html"
    shell(text.replace("build/docs", str(out_dir)).replace(" docs ", f" {REPO}/docs "), timeout=900)
    for page in PAGES[1:]:
        name = os.path.splitext(os.path.basename(page))[0]
        assert (out_dir / f"{name}.html").exists(), name


def report_block(text, shell):
    shell(text)
    index = (shell.folder / "report" / "index.html").read_text()
    assert "DE vs RS" in index and (shell.folder / "report" / "tables" / "ert.csv").exists()


def benchmark_tables(text, shell):
    # The page's own command on a copy of the page, in a short run of two
    # tables: each replaces its markers' old contents and names the machine.
    build = os.path.dirname(LIBRARY_DIR) if LIBRARY_DIR else None
    if build is None or not os.access(os.path.join(build, "tolvex_bench_math"), os.X_OK):
        pytest.skip("the benchmarks are not built in this build")
    command = text.strip().replace("tools/benchmark_tables.py", os.path.join(REPO, "tools", "benchmark_tables.py"))
    command = command.replace("build/release", build)
    for name in ("performance.md", "cluster.md"):  # copies: the run must not touch the repository's pages
        (shell.folder / name).write_text(open(os.path.join(REPO, "docs", name)).read())
        command = command.replace(f"docs/{name}", str(shell.folder / name))
    assert " docs/" not in command, command
    page = shell.folder / "performance.md"
    shell(command + " --quick --only math --only python")
    out = page.read_text()
    for name in ("math", "python"):
        table = out.split(f"<!-- benchmark-table:{name} -->")[1].split(f"<!-- /benchmark-table:{name} -->")[0]
        assert table.startswith("\nMeasured on ") and "```" in table, name


RUNNERS = [
    ("tools/install-prerequisites.sh", quick_start),
    ("| tolvex eval F1", eval_from_any_language),
    ("f4 = tolvex.get(\"F4\")", python_block),
    ("-DTOLVEX_INSTALL_PYTHON=ON", install_python_package),
    ("--shard 0/3", shards_and_merge),
    ("dask scheduler", dask_cluster),
    ("campaign.run_specs(\"all\"", python_campaign),
    ("Shifted_Rastrigin(10, x)", c_snippet),
    ('for problem in exp:\n    one_plus_one_es(problem)', experiment_block),
    ("ProcessPoolExecutor() as pool:\n        exp.run(", experiment_on_a_pool),
    ("problem.scipy(vectorized=True)", python_block),
    ("tolvex_problem_open", c_program),
    ("tolvex_campaign_next(c, &r)", c_campaign),
    ("tolvex::Problem problem(run.settings", cpp_campaign),
    ("tolvex_pagmo_campaign runs", pagmo_campaign),
    ("tolvex reference verify --sample 20", reference_archive),
    ("--external 'python3 examples/random_search.py'", external_optimiser),
    ("tolvex report de.jsonl rs.jsonl", report_block),
    ('cmake --install build/release --prefix "$HOME/.local"', install_to_prefix),
    ("python3 -m sphinx -W -b html docs build/docs", build_the_manual),
    ("cc my_search.c $(pkg-config", c_program_from_an_install),
    ("venv/bin/pip install --no-index ./python", pip_into_a_venv),
    ("--ioh for-iohanalyzer", merge_campaigns_for_iohanalyzer),
    ("tools/benchmark_tables.py build/release", benchmark_tables),
    ("tolvex_experiment(nelder_mead", r_experiment),
]


@pytest.mark.parametrize("page, language, text, line", blocks(), ids=[f"{b[0]}:{b[3]}" for b in blocks()])
def test_block(page, language, text, line, shell):
    runners = [run for marker, run in RUNNERS if marker in text]
    assert len(runners) == 1, f"{page} line {line}: no test runs this {language} block (add one to RUNNERS)"
    runners[0](text, shell)


def test_hand_install_lists_match_the_script():
    # The packages the README and the manual list for installing by hand are
    # the ones tools/install-prerequisites.sh installs.
    script = open(os.path.join(REPO, "tools", "install-prerequisites.sh")).read()
    for name, words in (("main_job", r"for\s+the\s+main\s+job:"), ("tests", r"what\s+the\s+tests\s+add:")):
        wanted = set(re.search(name + r'="([^"]*)"', script).group(1).split())
        for page in ("README.md", "docs/install.md"):
            text = open(os.path.join(REPO, page)).read()
            listed = re.search(words + r"\s+`([^`]*)`", text)
            assert listed, f"{page}: no list of the {name} packages to install by hand"
            assert set(listed.group(1).split()) == wanted, f"{page}: {set(listed.group(1).split()) ^ wanted}"


def test_the_package_prerequisites_hold_every_module_the_package_imports():
    # The deb preset reads its Depends from the Debian packages that hold the
    # Python package's imports: --packages installs each of them.
    script = open(os.path.join(REPO, "tools", "install-prerequisites.sh")).read()
    listed = set(re.search(r'packages="([^"]*)"', script).group(1).split())
    depends = subprocess.run([sys.executable, os.path.join(REPO, "tools", "python_depends.py"),
                              os.path.join(REPO, "python", "tolvex")], capture_output=True, text=True, check=True)
    derived = {p.strip() for line in depends.stdout.splitlines() for p in line.split(",") if p.strip()}
    assert derived <= listed, derived - listed


def test_python_page_plot_calls(shell):
    # The inline examples of the Python page.
    pytest.importorskip("matplotlib")
    shell("tolvex run --objectives F1,F4 --dims 2 --reps 2 --budget 200 --log run.csv > /dev/null")
    shell("python3 -c 'import tolvex; tolvex.plot.landscape(\"F4\", \"f4.png\"); "
          "tolvex.plot.convergence(\"run.csv\", \"conv.png\")'")
    shell("python3 -m tolvex plot landscape F4 --out f4b.png && python3 -m tolvex plot convergence run.csv --out c.png")
    for name in ("f4.png", "conv.png", "f4b.png", "c.png"):
        assert (shell.folder / name).stat().st_size > 0


def test_layout_names_every_folder_and_only_folders_that_exist():
    """docs/development.md's layout: each folder it lists exists, and every
    folder of the source tree, two levels deep, is listed or named in the
    entry of its parent (as "name/") or elsewhere by its path."""
    with open(os.path.join(REPO, "docs", "development.md")) as f:
        page = f.read()
    block = re.search(r"^## Layout\n\n```\n(.*?)^```", page, re.S | re.M).group(1)
    entries = {}  # listed path -> its description
    current = None
    for line in block.splitlines():
        if line and not line[0].isspace():
            current, _, text = line.partition(" ")
            entries[current] = text
        elif current is not None:
            entries[current] += " " + line.strip()
    for path in entries:
        assert os.path.exists(os.path.join(REPO, path)), f"the layout lists {path}, which does not exist"
    tracked = subprocess.run(["git", "-C", REPO, "ls-files"], capture_output=True, text=True, check=True).stdout.split()
    assert tracked, "git ls-files listed nothing"
    folders = {"/".join(p.split("/")[:depth]) + "/" for p in tracked for depth in (1, 2) if p.count("/") >= depth}
    for folder in sorted(folders):
        parent = folder.rstrip("/").rpartition("/")[0] + "/"
        named = folder in entries or any(e.startswith(folder) for e in entries) or folder in block or (
            parent in entries and re.search(r"(?<![\w.])" + re.escape(folder.split("/")[-2] + "/"), entries[parent]))
        assert named, f"the layout does not name {folder}"


def test_the_suite_reaches_the_core_only_through_the_headers_it_shares():
    """What docs/development.md says of the walls: a quoted include in
    src/suite names a file of the suite, of src/common or of include/, or one
    of the core's two shared headers, never another file of the core."""
    core = os.path.join(REPO, "src", "tolvex")
    shared = {"shared_with_suite.h", "shared_lanes_with_suite.h"}
    own = [os.path.join(REPO, "src", "common"), os.path.join(REPO, "include")]
    found = 0
    for folder, _, files in os.walk(os.path.join(REPO, "src", "suite")):
        for name in files:
            path = os.path.join(folder, name)
            with open(path) as f:
                for number, line in enumerate(f, 1):
                    included = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not included:
                        continue
                    found += 1
                    target = included.group(1)
                    if os.path.exists(os.path.join(folder, target)) or os.path.basename(target) in shared:
                        continue
                    where = f"{os.path.relpath(path, REPO)}:{number}"
                    assert any(os.path.exists(os.path.join(d, target)) for d in own), f"{where}: {target} is the core's"
                    for below, _, core_files in os.walk(core):
                        assert os.path.basename(target) not in core_files, f"{where}: {target} is the core's"
    assert found > 50


def test_every_file_that_states_the_version_states_the_librarys():
    """The version is written where each ecosystem reads it; all of them
    are the library's (version.h)."""
    def found(path, pattern):
        with open(os.path.join(REPO, path), encoding="utf-8") as f:
            match = re.search(pattern, f.read(), re.M)
        assert match, f"{path}: no version ({pattern})"
        return match.group(1)

    library = found("include/tolvex/version.h", r'#define TOLVEX_VERSION_STRING "([^"]+)"')
    stated = {
        "python/pyproject.toml": found("python/pyproject.toml", r'^version = "([^"]+)"'),
        "bindings/r/DESCRIPTION": found("bindings/r/DESCRIPTION", r"^Version: (\S+)"),
        "packaging/debian/changelog": found("packaging/debian/changelog", r"^tolvex \(([^)]+)\)"),
        "CITATION.cff": found("CITATION.cff", r"^version: (\S+)"),
        "README.md": found("README.md", r'"tolvex (\S+), bit-exact'),
    }
    assert stated == {path: library for path in stated}
