"""tolvex report: the numbers against hand-computed fixtures and an
independent recomputation, the bytes stable, and the page as a browser
shows it."""
import csv
import filecmp
import html
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import numpy as np
import pytest
from scipy import stats

from tolvex import campaign, reporting

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = os.environ.get("TOLVEX_CLI")


def run_of(trace, budget=100, repetition=0):
    settings = campaign.RunSpec("F1", 2, repetition, "user", budget, 1, name="A")
    record = campaign.Record(settings, "0.4.0", "correct", trace[-1][0], trace[-1][1], tuple(trace))
    return reporting.Run(record, "A", "fixture.jsonl", repetition + 1)


# Three runs of 100 evaluations: one reaches 1 at evaluation 40, one reaches
# exactly 0 at evaluation 5, one never improves on its first point.
FIXTURE = [run_of([(1, 50.0), (10, 5.0), (40, 0.5), (100, 0.5)], repetition=0),
           run_of([(1, 20.0), (5, 0.0), (100, 0.0)], repetition=1),
           run_of([(1, 30.0), (100, 30.0)], repetition=2)]


@pytest.mark.parametrize("target, expected, successes", [
    (100.0, 3 / 3, 3),                # every run at its first evaluation
    (10.0, (10 + 5 + 100) / 2, 2),
    (1.0, (40 + 5 + 100) / 2, 2),
    (1e-8, (100 + 5 + 100) / 1, 1),   # only the exact 0 reaches it
    (-1.0, math.inf, 0),              # nobody: infinite
])
def test_ert_of_the_fixture(target, expected, successes):
    assert reporting.ert(FIXTURE, target) == (expected, successes)


def test_ecdf_and_fixed_budget_of_the_fixture():
    # Targets 10 and 1: reached at (10, 40), (5, 5) and never.
    fractions = reporting.ecdf(FIXTURE, [1, 4, 5, 10, 39, 40, 100], targets=(10.0, 1.0))
    assert fractions.tolist() == [0, 0, 2 / 6, 3 / 6, 3 / 6, 4 / 6, 4 / 6]
    assert reporting.fixed_budget(FIXTURE, 10) == (0.0, 5.0, 35 / 3, 30.0)
    assert reporting.fixed_budget(FIXTURE, 4) == (20.0, 30.0, 100 / 3, 50.0)
    assert reporting.fixed_budget(FIXTURE, None) == (0.0, 0.5, 30.5 / 3, 30.0)
    assert reporting.fixed_budget(FIXTURE, 101) is None  # longer than the runs


def test_errors_as_large_as_the_largest_double_stay_finite_and_silent(tmp_path):
    """A program's NaN point scores the largest double: the mean and median of
    two or three such errors are that double, not inf, and the whole report
    is made without a numpy or matplotlib warning."""
    big = sys.float_info.max
    two = [run_of([(1, big), (100, big)], repetition=r) for r in range(2)]
    three = two + [run_of([(1, big), (100, big)], repetition=2)]
    assert reporting.fixed_budget(two, None) == (big, big, big, big)
    assert reporting.fixed_budget(three, None) == (big, big, big, big)
    records = tmp_path / "nan.jsonl"
    campaign.write([run.record for run in three], records_file=records)
    r = subprocess.run([sys.executable, "-W", "error::RuntimeWarning", "-m", "tolvex", "report", str(records), "--out",
                        str(tmp_path / "report")], capture_output=True, text=True,
                       env=dict(os.environ, PYTHONPATH=os.path.join(HERE, "..")))
    assert r.returncode == 0 and "Warning" not in r.stderr, r.stderr
    row = [line for line in open(tmp_path / "report" / "tables" / "fixed_budget.csv") if ",end," in line]
    assert row and "inf" not in row[0], row


def test_the_bootstrap_interval_is_fixed_and_holds_the_ert():
    intervals = [reporting.ert_interval(FIXTURE, 1.0, np.random.default_rng(reporting.BOOTSTRAP_SEED))
                 for _ in range(2)]
    assert intervals[0] == intervals[1]
    low, high = intervals[0]
    assert low <= 72.5 <= high
    # Resamples drawing the never-improving run alone have no success.
    assert high == math.inf
    same = [run_of([(1, 9.0), (7, 0.5), (100, 0.5)], repetition=k) for k in range(4)]
    assert reporting.ert_interval(same, 1.0, np.random.default_rng(1)) == (7.0, 7.0)


def test_statistics_against_hand_values_and_scipy():
    # Fully separated samples of three: the exact two-sided p is 2 / C(6, 3).
    assert reporting.mann_whitney([1, 2, 3], [4, 5, 6]) == pytest.approx(0.1)
    assert reporting.a12([1, 2, 3], [4, 5, 6]) == 1.0
    assert reporting.a12([4, 5, 6], [1, 2, 3]) == 0.0
    assert reporting.mann_whitney([2, 2, 2], [2, 2, 2]) == 1.0
    assert reporting.a12([2, 2, 2], [2, 2, 2]) == 0.5
    assert reporting.holm([0.01, 0.04, 0.03]) == pytest.approx([0.03, 0.06, 0.06])
    assert reporting.holm([0.5, 0.9]) == pytest.approx([1.0, 1.0])
    rng = np.random.default_rng(3)
    for _ in range(20):
        a, b = rng.integers(0, 6, 9).astype(float), rng.integers(1, 8, 7).astype(float)  # ties on purpose
        ours = reporting.mann_whitney(a, b)
        theirs = stats.mannwhitneyu(a, b, alternative="two-sided")  # asymptotic: 9 runs, with ties
        assert ours == theirs.pvalue
        # At most 8 runs each the exact distribution given the ties: never
        # below the exact test's least p, 2 / C(m + n, m).
        assert reporting.mann_whitney(a[:5], b[:4]) >= 2 / math.comb(9, 4)
        assert reporting.a12(a, b) == pytest.approx(1 - theirs.statistic / (a.size * b.size))


def test_comparisons_name_the_winner_and_swapping_flips_only_the_direction():
    def cell(x, y):
        runs = lambda values, name: [run_of([(1, v), (100, v)], repetition=k) for k, v in enumerate(values)]
        return {(1, 2): {"A": runs(x, "A"), "B": runs(y, "B")}}

    low, high = [0.1 * k for k in range(10)], [5 + k for k in range(10)]
    [row] = reporting.comparisons(cell(low, high))
    assert row[1:3] == ["A", "B"] and row[6] == "A" and row[5] == 1.0
    [swapped] = reporting.comparisons(cell(high, low))
    assert swapped[6] == "B" and swapped[5] == 1 - row[5] and swapped[3:5] == row[3:5]
    [tied] = reporting.comparisons(cell([3.0] * 10, [3.0] * 10))
    assert tied[3] == 1.0 and tied[5] == 0.5 and tied[6] is None


@pytest.fixture(scope="module")
def real_campaign(tmp_path_factory):
    """DE against random search on F1, F4, F9 and F15 at n = 2 and 10."""
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    folder = tmp_path_factory.mktemp("report")
    shape = ["--objectives", "F1,F4,F9,F15", "--dims", "2,10", "--reps", "5", "--budget", "3000", "--seed", "4"]
    for optimiser in ("de", "random"):
        subprocess.run([CLI, "run", *shape, "--optimiser", optimiser, "--records", folder / f"{optimiser}.jsonl"],
                       check=True, capture_output=True)
    files = [folder / "de.jsonl", folder / "random.jsonl"]
    reporting.report(files, folder / "report")
    return folder, files


def table(folder, name):
    with open(folder / "report" / "tables" / name) as f:
        return list(csv.DictReader(f))


def test_the_report_of_a_campaign_agrees_with_a_recomputation(real_campaign):
    folder, files = real_campaign
    runs = {}
    for path in files:
        for line in open(path):
            r = json.loads(line)
            runs.setdefault((r["objective"], r["dimension"], r["algorithm"]), []).append(r)

    def first_reaching(r, target):
        return next((e for e, best in r["trace"] if best <= target), None)

    def best_within(r, budget):
        return min(best for e, best in r["trace"] if e <= budget)

    ert_rows = table(folder, "ert.csv")
    assert len(ert_rows) == 4 * 2 * 2 * 5
    for row in ert_rows:
        cell = runs[(row["objective"], int(row["n"]), row["algorithm"])]
        target = float(row["target"])
        hits = [first_reaching(r, target) for r in cell]
        successes = sum(h is not None for h in hits)
        spent = sum(r["evaluations"] if h is None else h for r, h in zip(cell, hits))
        assert int(row["successes"]) == successes
        assert float(row["ERT"]) == (spent / successes if successes else math.inf)
        assert float(row["ERT 2.5%"]) <= float(row["ERT"]) <= float(row["ERT 97.5%"])

    for row in table(folder, "fixed_budget.csv"):
        cell = runs[(row["objective"], int(row["n"]), row["algorithm"])]
        budget = None if row["budget"] == "end" else int(row["budget"])
        if budget is not None and budget > 3000:
            assert row["best"] == ""  # the runs were not that long
            continue
        # Errors at or below the default tie level, 1e-8, count as 1e-8.
        values = sorted(max(1e-8, r["best_error"] if budget is None else best_within(r, budget)) for r in cell)
        assert [float(row[k]) for k in ("best", "median", "mean", "worst")] == \
            pytest.approx([values[0], values[2], sum(values) / 5, values[-1]], rel=1e-15)

    targets = [10.0 ** (2 - k / 5) for k in range(51)]
    for row in table(folder, "ecdf.csv"):
        cell = runs[(row["objective"], int(row["n"]), row["algorithm"])]
        x = int(row["evaluations"])
        reached = sum(1 for r in cell for t in targets if (h := first_reaching(r, t)) is not None and h <= x)
        assert float(row["fraction reached"]) == reached / (len(cell) * len(targets))

    rows = table(folder, "statistics.csv")
    families = {}
    for row in rows:
        a = [max(1e-8, r["best_error"]) for r in runs[(row["objective"], int(row["n"]), row["A"])]]
        b = [max(1e-8, r["best_error"]) for r in runs[(row["objective"], int(row["n"]), row["B"])]]
        # Five runs each: scipy's full permutation test of the rank sum.
        rank_sum = lambda x, y: stats.rankdata(np.concatenate([x, y]))[:len(x)].sum()
        p = 1.0 if len(set(a + b)) == 1 else stats.permutation_test(
            (a, b), rank_sum, permutation_type="independent", vectorized=False, n_resamples=np.inf).pvalue
        assert float(row["p"]) == pytest.approx(p, rel=1e-12)
        families.setdefault((row["objective"], row["n"]), []).append((row, p))
    # Holm within each objective and dimension, computed the textbook way.
    for family in families.values():
        raw = [p for _, p in family]
        order = sorted(range(len(raw)), key=lambda i: raw[i])
        running = 0.0
        for rank, i in enumerate(order):
            running = max(running, min(1.0, (len(raw) - rank) * raw[i]))
            assert float(family[i][0]["p (Holm)"]) == pytest.approx(running, rel=1e-12)


def test_fixed_budgets_come_from_the_campaigns_budget(real_campaign):
    """A budget of 3000 at n = 2 and 10: the fixed budgets are 3, 30 and 300
    evaluations and the end, in every cell, and none is beyond the runs (the
    old 100 n, 1000 n and 10000 n gave all-n/a rows, and at n = 2 a 10000 n
    row that repeated the end)."""
    folder, _ = real_campaign
    budgets = {}
    for row in table(folder, "fixed_budget.csv"):
        budgets.setdefault((row["objective"], row["n"], row["algorithm"]), []).append(row["budget"])
        assert row["best"] != "", row
    assert budgets and all(b == ["3", "30", "300", "end"] for b in budgets.values()), budgets


def test_a_cells_bootstrap_interval_does_not_depend_on_the_other_algorithms(real_campaign, tmp_path):
    """Each cell's interval comes from its own random stream: adding a third
    algorithm leaves DE's and RS's ERT rows as they were."""
    folder, files = real_campaign
    third = tmp_path / "de08.jsonl"
    shape = ["--objectives", "F1,F4,F9,F15", "--dims", "2,10", "--reps", "5", "--budget", "3000", "--seed", "4"]
    subprocess.run([CLI, "run", *shape, "--F", "0.8", "--records", third], check=True, capture_output=True)
    reporting.report([*files, third], tmp_path / "report")
    two = table(folder, "ert.csv")
    three = [row for row in table(tmp_path, "ert.csv") if row["algorithm"] != "DE(F=0.8)"]
    assert len(two) == len(three) > 0 and two == three


def test_two_reports_of_the_same_records_are_the_same_bytes(real_campaign, tmp_path):
    folder, files = real_campaign
    again = tmp_path / "again"
    reporting.report(list(reversed(files)), again)  # the order of the files does not matter
    first = folder / "report"
    names = sorted(os.path.relpath(os.path.join(d, f), first) for d, _, fs in os.walk(first) for f in fs)
    assert names == sorted(os.path.relpath(os.path.join(d, f), again) for d, _, fs in os.walk(again) for f in fs)
    match, mismatch, errors = filecmp.cmpfiles(first, again, names, shallow=False)
    assert mismatch == [] and errors == []


def test_unreadable_and_mixed_records_are_refused_naming_file_and_line(real_campaign, tmp_path):
    folder, files = real_campaign
    lines = open(files[0]).read().splitlines(keepends=True)
    broken = tmp_path / "broken.jsonl"
    broken.write_text(lines[0] + "\n" + '{"objective": "F1"}\n')
    other = tmp_path / "other.jsonl"
    other.write_text(lines[1].replace('"tolvex_version":"', '"tolvex_version":"9.', 1))
    assert '"tolvex_version":"9.' in other.read_text()
    log = tmp_path / "run.csv"
    log.write_text("# tolvex run log, version 2\n")
    cases = [([broken], 2, f"{broken}, line 3: not a tolvex run record"),
             ([log], 2, f"{log} is a CSV log: a report reads the record files (tolvex run --records)"),
             ([files[0], other], 2, f"{other}, line 1: tolvex 9."),
             ([tmp_path / "absent.jsonl"], 1, "absent.jsonl")]
    for paths, status, message in cases:
        out = tmp_path / f"out{status}{len(paths)}"
        for command in ([sys.executable, "-m", "tolvex", "report"], [CLI, "report"]):
            r = subprocess.run([*command, *map(str, paths), "--out", str(out)], capture_output=True, text=True,
                               env=dict(os.environ, PYTHONPATH=os.path.join(HERE, "..")))
            assert r.returncode == status, r.stderr
            assert message in r.stderr, r.stderr
            assert not out.exists(), "nothing is left behind"


def chromium():
    for name in ("chromium", "chromium-browser"):
        if shutil.which(name):
            return shutil.which(name)
    if os.environ.get("TOLVEX_REQUIRE_CHROMIUM"):
        pytest.fail("chromium is not installed (Debian: apt-get install chromium)")
    pytest.skip("chromium is not installed")


CHECK = """<script>
window.__errors = [];
window.addEventListener("error", e => window.__errors.push(String(e.message || e.target.src)), true);
window.addEventListener("load", () => {
  const broken = [...document.images].filter(i => !i.complete || i.naturalWidth === 0).map(i => i.src);
  document.body.setAttribute("data-check", JSON.stringify({images: document.images.length, broken,
                                                          errors: window.__errors}));
});
</script>"""


def test_the_report_in_a_browser_has_no_broken_image_link_or_script(real_campaign, tmp_path):
    browser = chromium()
    folder, _ = real_campaign
    report = folder / "report"
    page = (report / "index.html").read_text()
    # Every link and image points into the report (or at an anchor on the page).
    for target in re.findall(r'(?:href|src)="([^"]+)"', page):
        if target.startswith("#"):
            assert f'id="{target[1:]}"' in page, target
        else:
            assert (report / target).is_file(), target
    probe = report / "index.check.html"
    probe.write_text(page.replace("<head>", "<head>\n" + CHECK, 1))
    try:
        flags = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                 "--allow-file-access-from-files", "--virtual-time-budget=10000"]
        dom = subprocess.run(flags + ["--dump-dom", probe.as_uri()], capture_output=True, text=True, timeout=120)
        found = json.loads(re.search(r"data-check=\"([^\"]*)\"", dom.stdout).group(1).replace("&quot;", '"'))
        # Two grids of small multiples (convergence, ECDF), the pooled ECDF of
        # each of the 2 dimensions, 3 critical-difference diagrams (n = 2,
        # n = 10, all) and 6 scaling figures (5 ERT targets, final error).
        assert found["images"] == 2 + 2 + 3 + 6 and found["broken"] == [] and found["errors"] == [], found
        shot = tmp_path / "report.png"
        subprocess.run(flags + ["--window-size=1280,2000", f"--screenshot={shot}", (report / "index.html").as_uri()],
                       capture_output=True, timeout=120, check=True)
        assert shot.stat().st_size > 50000  # a page with figures, not a blank one
    finally:
        probe.unlink()


def test_a_campaigns_target_is_shown_and_not_taken_for_a_result(tmp_path):
    """DE stopped at 1e-3 against DE run to its budget: the report shows the
    target, counts final errors at or below it as equal (the stopping rule
    made them, not the algorithm), leaves out ERT to smaller targets instead
    of calling those runs failures, and the IOH index carries the target."""
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    shape = ["run", "--objectives", "F1,F4", "--dims", "2", "--reps", "7", "--budget", "4000", "--seed", "3"]
    subprocess.run([CLI, *shape, "--target", "1e-3", "--name", "DE-1e-3", "--records", tmp_path / "t.jsonl",
                    "--ioh", tmp_path / "ioh"], check=True, capture_output=True)
    subprocess.run([CLI, *shape, "--records", tmp_path / "full.jsonl"], check=True, capture_output=True)
    assert '"target": "0.001"' in (tmp_path / "ioh" / "IOHprofiler_f1_F1.json").read_text()
    reporting.report([tmp_path / "t.jsonl", tmp_path / "full.jsonl"], tmp_path / "report")
    page = (tmp_path / "report" / "index.html").read_text()
    assert "<td>0.001</td>" in page and "its target" in page and "share their budgets" not in page
    finals = {}
    for path, name in ((tmp_path / "t.jsonl", "DE-1e-3"), (tmp_path / "full.jsonl", "DE")):
        for r in campaign.read_records(path):
            finals.setdefault((r.settings.objective, name), []).append(r.best_error)
    rows = table(tmp_path, "statistics.csv")
    assert rows and all(row["equal at or below"] == "0.001" for row in rows)
    for row in rows:
        a, b = finals[(row["objective"], row["A"])], finals[(row["objective"], row["B"])]
        if max(a + b) <= 1e-3:  # every run of both got there: nothing to tell apart
            assert row["better"] == "none" and float(row["p"]) == 1.0, row
    stopped = [row for row in table(tmp_path, "ert.csv") if row["algorithm"] == "DE-1e-3"]
    assert {row["target"] for row in stopped} == {"10", "0.1", "0.001"}
    assert "n/a (stops at 0.001)" in page


def test_convergence_panels_fit_their_data():
    """Errors between 1e2 and 1e4 fill the panel (the old axis always reached
    down to 1e-10), and the floor's line is drawn only where it is reached."""
    bottom, top, floor = reporting.convergence_limits([np.array([[1e4, 3e3, 1e2]])])
    assert 1e2 / 3 <= bottom < 1e2 and 1e4 < top <= 3e4 and not floor
    bottom, top, floor = reporting.convergence_limits([np.array([[5.0, 5.0]]), np.array([[reporting.FLOOR]])])
    assert bottom < reporting.FLOOR and floor
    bottom, top, _ = reporting.convergence_limits([np.array([[7.0, 7.0]])])
    assert math.log10(top / bottom) == pytest.approx(1.0)  # a flat line still gets a decade


def test_runtimes_tell_apart_algorithms_that_both_reach_the_optimum():
    """Every run of both ends at 0, so final errors give p = 1 and no winner;
    A reaches each target sooner, and the runtime test names it."""
    def runs(first_hit):
        return [run_of([(1, 50.0), (first_hit + k, 0.0), (1000, 0.0)], budget=1000, repetition=k) for k in range(6)]

    cells = {(1, 2): {"A": runs(100), "B": runs(150)}}
    [final] = reporting.comparisons(cells)
    assert final[3] == 1.0 and final[6] is None
    rows = reporting.runtime_comparisons(cells)
    assert [row[3] for row in rows] == list(reporting.ERT_TARGETS)
    for row in rows:
        assert row[4] == pytest.approx(2 / 924) and row[6] == 1.0 and row[7] == "A", row


def _cells_of(finals):
    """{(1, 2): {algorithm: runs ending at these errors}}: one F1 n = 2 cell."""
    return {(1, 2): {name: [run_of([(1, 99.0), (100, v)], repetition=k) for k, v in enumerate(values)]
                     for name, values in finals.items()}}


def test_the_results_table_from_one_model_in_every_format():
    """Mean +- sd (median), the best mean in bold, and +/=/- against the
    baseline from the pairwise test; Markdown, LaTeX and CSV carry the same
    cells."""
    from tolvex import paper

    finals = {"A": [0.1 * k for k in range(1, 11)], "B": [5.0 + k for k in range(10)], "C": [5.5 + k for k in range(10)]}
    table = paper.results_table(_cells_of(finals), ["A", "B", "C"], {1: "F1"}, baseline="B")
    row = table.rows[0]
    a = np.array(finals["A"])
    assert row[2].text == f"{a.mean():.2e} ± {a.std(ddof=1):.2e} ({np.median(a):.2e})" and row[2].bold
    # A beats B; C does not differ from it; the effect size A12 beside each mark.
    assert (row[2].mark, row[3].mark, row[4].mark) == ("+ (1.00)", "", "= (0.45)")
    assert not row[3].bold and not row[4].bold
    assert [c.text for c in table.rows[-1]] == ["+/=/−", "", "1/0/0", "", "0/1/0"]
    md, tex, text = table.markdown(), table.latex(), table.csv()
    assert f"| **{row[2].text}** + (1.00) |" in md
    # LaTeX: one line per cell, mean ± sd and the mark (its notes say where
    # the median and A12 are).
    assert "\\textbf{" + f"{a.mean():.2e} $\\pm$ {a.std(ddof=1):.1e}" + "} +" in tex and "\\toprule" in tex
    assert "median and the effect sizes are in the CSV" in tex
    assert text.splitlines()[1].split(",")[2] == row[2].text + " + (1.00)"


PREAMBLE = "\\usepackage{booktabs}\n\\usepackage{longtable}\n"


@pytest.mark.parametrize("paper_size", ["a4paper", "letterpaper"])
def test_the_latex_tables_fit_the_page_and_keep_every_row(tmp_path, paper_size):
    """results.tex and checkpoints.tex for 2 to 12 algorithms, default names
    carrying parameters among them, over 19 objectives and 2 dimensions,
    \\input under the documented preamble into an article page: no box
    overfull by more than 1 pt, each cell on one line, the baseline in
    every part, every objective and dimension's row in the PDF (pdftotext),
    and 5 algorithms on at most 2 A4 pages per table."""
    from tolvex import paper

    if shutil.which("pdflatex") is None or shutil.which("pdftotext") is None:
        pytest.skip("pdflatex or pdftotext is not installed (Debian: texlive-latex-base, poppler-utils)")
    names = ["DE", "CMA-ES", "sep-CMA-ES", "random search", "DE(population=30,CR=0.2)", "L-SHADE", "SPSO 2011",
             "PSO (pagmo)", "CMA-ES(population=40)", "DE(F=0.8,CR=0.1)", "my own ES", "RS(seed=3)"]
    rng = np.random.default_rng(1)
    label = {o: f"F{o}" for o in range(1, 20)}
    expected_rows = {(f"F{o}", n) for o in range(1, 20) for n in (10, 30)}
    for k in (2, 5, 8, 12):
        algorithms = names[:k]
        cells = {(o, n): {a: [_run(a, o, r, [(1, 1e4), (1000, float(rng.random() * 10.0 ** rng.integers(-9, 4)))],
                                   budget=1000) for r in range(3)] for a in algorithms}
                 for o in range(1, 20) for n in (10, 30)}
        folder = tmp_path / f"k{k}"
        folder.mkdir()
        paper.results_table(cells, algorithms, label, baseline="DE").write(folder, "results")
        paper.checkpoint_table(cells, algorithms, label, (0.012, 0.12, 0.6, 1.0)).write(folder, "checkpoints")
        for name in ("results", "checkpoints"):
            (folder / f"{name}-paper.tex").write_text(
                f"\\documentclass[{paper_size}]{{article}}\n{PREAMBLE}\\begin{{document}}\n\\input{{{name}.tex}}\n"
                "\\end{document}\n")
            for _ in range(2):  # (longtable settles its column widths on the second pass)
                r = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", f"{name}-paper.tex"],
                                   cwd=folder, capture_output=True, text=True, timeout=300)
                assert r.returncode == 0, r.stdout[-2000:]
            log = (folder / f"{name}-paper.log").read_text(errors="replace")
            overfull = [float(v) for v in re.findall(r"Overfull \\hbox \(([0-9.]+)pt too wide\)", log)]
            assert not [v for v in overfull if v > 1], (k, name, paper_size, overfull)
            pages = int(re.search(r"Output written on .*?\((\d+) pages?", log).group(1))
            if k == 5 and paper_size == "a4paper":
                assert pages <= 2, (name, pages)
            text = subprocess.run(["pdftotext", "-layout", f"{name}-paper.pdf", "-"], cwd=folder,
                                  capture_output=True, text=True, check=True).stdout
            rows = re.findall(r"^\s*(F\d+)\s+(\d+)\s", text, flags=re.M)
            parts = (folder / f"{name}.tex").read_text().count("\\begin{longtable}")
            assert {(o, int(n)) for o, n in rows} == expected_rows
            assert len(rows) == len(expected_rows) * parts, (k, name, len(rows), parts)
            if name == "results":
                # The baseline heads every part (on each of its pages); a long
                # name is a letter, spelled out under the table.
                heads = re.findall(r"^\s+n\s+(.*)$", text, flags=re.M)
                assert len(heads) >= parts and all(h.split()[0] == "DE" for h in heads), heads
                if k >= 5:
                    assert "(a): DE(population=30,CR=0.2)" in " ".join(text.split())


def test_errors_at_checkpoints_of_the_budget():
    from tolvex import paper

    # Runs of 100 evaluations: 50 until 40, then 5; the checkpoints 1%, 50% and 100%.
    cells = {(1, 2): {"A": [run_of([(1, 50.0), (40, 5.0), (100, 5.0)], repetition=k) for k in range(2)],
                      "B": [run_of([(1, 9.0), (100, 9.0)], repetition=k) for k in range(2)]}}
    table = paper.checkpoint_table(cells, ["A", "B"], {1: "F1"}, (0.01, 0.5, 1.0))
    assert table.header[2:] == ["A: 1%", "A: 50%", "A: 100%", "B: 1%", "B: 50%", "B: 100%"]
    assert [[c.text for c in row] for row in table.rows] == [
        ["F1", "2", "5.00e+01", "5.00e+00", "5.00e+00", "9.00e+00", "9.00e+00", "9.00e+00"]]
    assert [c.bold for c in table.rows[0][2:]] == [False, True, True, True, False, False]


def test_report_options_are_checked_and_per_dimension_changes_the_axes(real_campaign, tmp_path):
    folder, files = real_campaign
    with pytest.raises(reporting.ReportError, match="--baseline XX: not an algorithm of these records"):
        reporting.report(files, tmp_path / "a", baseline="XX")
    with pytest.raises(reporting.ReportError, match="--checkpoints"):
        reporting.report(files, tmp_path / "b", checkpoints=(0.5, 1.5))
    reporting.report(files, tmp_path / "c", baseline="RS", checkpoints=(0.5, 1.0), per_dimension=True)
    assert "evaluations / n" in (tmp_path / "c" / "figures" / "convergence.svg").read_text()
    assert "evaluations / n" not in (folder / "report" / "figures" / "convergence.svg").read_text()
    header = (tmp_path / "c" / "tables" / "checkpoints.csv").read_text().splitlines()[0]
    assert header == "objective,n,DE: 50%,DE: 100%,RS: 50%,RS: 100%,equal below"
    # The marks against the baseline count every one of the 8 cells once.
    counts = list(csv.reader(open(tmp_path / "c" / "tables" / "results.csv")))[-1]
    # (Its label starts with +: after a ', so that a spreadsheet takes it for text, not a formula.)
    assert counts[0] == "'+/=/−" and counts[3] == "" and sum(map(int, counts[2].split("/"))) == 8, counts


def test_pagmo_algorithms_benchmarked_through_a_campaign_and_reported(tmp_path):
    """The pagmo example: SADE, CMA-ES and PSO, each a campaign of logged
    problems (one records file per algorithm, every run its budget), which
    the report compares side by side."""
    program = os.environ.get("TOLVEX_PAGMO")
    if not program:
        pytest.skip("the pagmo example is not built (Debian: libpagmo-dev)")
    subprocess.run([program, tmp_path / "runs", "F1,F9", "5", "3", "3000"], check=True, capture_output=True)
    files = [tmp_path / "runs" / f"{name}.jsonl" for name in ("sade", "cmaes", "pso")]
    for path in files:
        records = campaign.read_records(path)
        assert [(r.settings.objective, r.evaluations) for r in records] == [("F1", 3000)] * 3 + [("F9", 3000)] * 3
    reporting.report(files, tmp_path / "report")
    page = (tmp_path / "report" / "index.html").read_text()
    assert "pagmo-cmaes vs pagmo-pso vs pagmo-sade" in page


HOSTILE_NAMES = ["<script>alert(1)</script>", "$\\foo$ | x", "A&B_50% #1", "R S ~^$\\{}", "=cmd|' /C calc'!A0",
                 "`x` ]]> --> *b*", "Ω and 中文", "x" * 200]


def test_hostile_names_reach_every_table_format_as_text(tmp_path):
    """A name is shown as written, never run as markup, a formula or a
    line break: Markdown keeps no live tag and one header line, the CSV
    cell cannot start a formula, and the LaTeX compiles under the documented
    preamble (non-ASCII transliterated) with each ASCII name verbatim in the
    PDF."""
    import csv
    import io

    from tolvex import paper

    document = ["\\documentclass{article}", PREAMBLE, "\\begin{document}"]
    # (The library refuses a name with a control character; the tables
    # still write one as text, never as a line break.)
    for k, name in enumerate(HOSTILE_NAMES + ["two\nlines"]):
        table = paper.results_table(_cells_of({name: [1.0, 2.0, 3.0], "B": [4.0, 5.0, 6.0]}), [name, "B"], {1: "F1"})
        md = table.markdown()
        assert "<script" not in md and "<" not in md.split("\n", 3)[2], md
        header = md.splitlines()[2]
        assert header.startswith("| ") and header.endswith(" | B |") and header.count(" | ") == 3, header  # objective, n, name, B
        row = next(csv.reader(io.StringIO(table.csv())))
        assert row[2] == ("'" + name if name.startswith("=") else name)
        table.write(tmp_path, f"t{k}")
        document += [f"\\input{{t{k}.tex}}", "\\clearpage"]
    (tmp_path / "names.tex").write_text("\n".join(document + ["\\end{document}"]) + "\n")
    if shutil.which("pdflatex") is None or shutil.which("pdftotext") is None:
        pytest.skip("pdflatex or pdftotext is not installed (Debian: texlive-latex-base, poppler-utils)")
    r = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "names.tex"], cwd=tmp_path,
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout[-3000:]
    text = subprocess.run(["pdftotext", "-layout", "names.pdf", "-"], cwd=tmp_path, capture_output=True,
                          text=True, check=True).stdout
    # (A name wraps at its spaces in its column: each of its words is there as written.)
    words = set(text.split())
    for name in HOSTILE_NAMES[:5]:
        assert all(word in words for word in name.split()), (name, sorted(words)[:200])
    assert "two\\x0Alines" in words and {"U+03A9", "and", "U+4E2DU+6587"} <= words


@pytest.mark.parametrize("number, status, word", [(signal.SIGTERM, 143, "terminated"), (signal.SIGINT, 130, "interrupted")])
def test_a_stopped_report_leaves_nothing_behind(real_campaign, tmp_path, number, status, word):
    """Stopped while it draws, the report removes its half-made folder."""
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    out = tmp_path / "report"
    report = subprocess.Popen([CLI, "report", *real_campaign[1], "--out", out], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    for _ in range(600):  # until the figures are being drawn
        if any(p.name.startswith("report.partial-") and (p / "figures").exists() for p in tmp_path.iterdir()):
            break
        time.sleep(0.05)
    else:
        report.kill()
        pytest.fail("the report never started its folder")
    report.send_signal(number)
    _, err = report.communicate(timeout=120)
    assert report.returncode == status, err
    assert f"tolvex report: {word}; no report written" in err
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_a_single_run_has_no_spread_and_fewer_runs_are_flagged(tmp_path):
    """One run's spread is –, never ± 0; a mean (and so a rank) over fewer
    runs than another algorithm's in the cell is flagged, in the paper table
    and beside the suite's ranks."""
    from tolvex import paper

    cells = _cells_of({"one": [0.5], "five": [1.0, 2.0, 3.0, 4.0, 5.0]})
    table = paper.results_table(cells, ["five", "one"], {1: "F1"})
    assert table.rows[0][3].text == "5.00e-01 ± – (5.00e-01) [1 of 5 runs]"
    assert "[1 of" not in table.rows[0][2].text and "±" in table.rows[0][2].text
    assert any("fewer runs in this row" in note for note in table.notes)
    assert r"\textendash" in table.latex() or "--" in table.latex()
    cells[(4, 2)] = _cells_of({"one": [0.5], "five": [1.0, 2.0, 3.0, 4.0, 5.0]})[(1, 2)]
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    (tmp_path / "figures").mkdir()
    (tmp_path / "tables").mkdir()
    text = reporting.suite_section(cells, ["five", "one"], [2], {1: "F1", 4: "F4"}, tmp_path, plt)
    # (Once per algorithm, however many problems.)
    assert "Ranked on fewer runs than the others: one on 2 problem(s), with as few as 1 of 5 runs." in text


def _random_searches_named(names, folder, dims, budget):
    """The records files of small random-search campaigns on F1 and F4, one
    per name (each with its own seed)."""
    files = []
    for k, name in enumerate(names):
        files.append(folder / f"{k}.jsonl")
        subprocess.run([CLI, "run", "--objectives", "F1,F4", "--dims", dims, "--reps", "2", "--budget", str(budget),
                        "--optimiser", "random", "--seed", str(k + 1), "--name", name, "--records", files[-1]],
                       check=True, capture_output=True)
    return files


def test_names_with_dollars_and_brackets_are_drawn_as_written(tmp_path):
    """matplotlib takes a pair of $ for mathematics: a name is escaped, so the
    report is made and each figure draws it as written."""
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    names = ["$\\foo$ | x", "cost $5 or $6", "CMA-ES (restarts)"]
    reporting.report(_random_searches_named(names, tmp_path, "2,3", 200), tmp_path / "report")
    figures = {p.name: p.read_text() for p in (tmp_path / "report" / "figures").glob("*.svg")}
    for figure in ("convergence.svg", "ecdf.svg", "cd_n2.svg", "scaling_final.svg"):
        for name in names:
            assert html.escape(name, quote=False) in figures[figure], (figure, name)


def _run(name, objective, repetition, trace, target=0.0, budget=1000):
    settings = campaign.RunSpec(f"F{objective}", 2, repetition, "user", budget, 1, name=name, target=target)
    record = campaign.Record(settings, "0.4.0", "correct", trace[-1][0], trace[-1][1], tuple(trace))
    return reporting.Run(record, name, f"{name}.jsonl", repetition + 1)


def _pair_numbers(cells, algorithms, folder):
    """The suite's numbers that concern A and B alone: their Wilcoxon row,
    their ERT ratios and their ECDF areas."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    (folder / "figures").mkdir(parents=True)
    (folder / "tables").mkdir()
    label = {o: f"F{o}" for o, _ in cells}
    reporting.suite_section(cells, algorithms, [2], label, folder, plt)
    reporting.fixed_target_section(cells, algorithms, [2], label, folder)
    wilcoxon = [(r["A"], r["B"], r["wins/ties/losses of A"], r["p (Wilcoxon)"])
                for r in table_at(folder, "wilcoxon.csv") if {r["A"], r["B"]} == {"A", "B"}]
    ratios = sorted((r["objective"], r["target"], r["A"], r["B"]) for r in table_at(folder, "ert_ratios.csv"))
    areas = [(r["A"], r["B"]) for name in ("ecdf_area.csv", "auc.csv") for r in table_at(folder, name)]
    return wilcoxon, ratios, areas, table_at(folder, "ranks.csv")


def table_at(folder, name):
    with open(folder / "tables" / name) as f:
        return list(csv.DictReader(f))


def test_a_third_algorithm_with_a_coarser_target_changes_no_number_of_a_pair(tmp_path):
    """A pair's comparison clamps at the larger of its own two targets:
    adding C, whose runs stop at 1e-3 (and which is worse everywhere), leaves
    every number of A against B as it was: wins, ties, losses, the raw p, the
    ERT ratios down to 1e-8 and the ECDF areas. The tests over all three
    name the clamp they used."""
    rng = np.random.default_rng(3)
    cells = {}
    for objective in range(1, 9):
        cell = {}
        for name, scale in (("A", 1e-7), ("B", 1e-6)):
            cell[name] = []
            for k in range(5):
                final = scale * rng.random() * 10.0 ** rng.integers(-2, 3)
                cell[name].append(_run(name, objective, k, [(1, 100.0), (int(rng.integers(2, 900)), final),
                                                            (1000, final)]))
        cells[(objective, 2)] = cell
    pair = _pair_numbers(cells, ["A", "B"], tmp_path / "two")
    for (objective, _), cell in cells.items():
        cell["C"] = [_run("C", objective, k, [(1, 1e3), (1000, 50.0)], target=1e-3) for k in range(5)]
    three = _pair_numbers(cells, ["A", "B", "C"], tmp_path / "three")
    assert pair[0] == three[0] and pair[0], (pair[0], three[0])
    assert pair[1] == three[1] and any(target == "1e-08" for _, target, _, _ in pair[1])
    assert pair[2] == three[2]
    assert three[3][0]["errors clamped at"] == "0.001 (C's target) on 8 of 8"
    assert pair[3][0]["errors clamped at"] == "none"
    ratios = table_at(tmp_path / "three", "ert_ratios.csv")
    assert {r["C"] for r in ratios if float(r["target"]) < 1e-3} == {"n/a"}


def test_marks_are_tested_within_one_problem_and_say_when_they_cannot_be_significant():
    """The marks' family is one objective and dimension: 5 runs at 1.5e-15
    against 5 at 542 on each of 38 problems is + on every one (Holm over all
    38 cells would leave none below 0.05). With 3 runs each no test can
    reach the level, and the table says so."""
    from tolvex import paper

    cells = {(o, n): {"mine": [_run("mine", o, k, [(1, 1e3), (1000, 1.5e-15)]) for k in range(5)],
                      "RS": [_run("RS", o, k, [(1, 1e3), (1000, 542.0)]) for k in range(5)]}
             for o in range(1, 20) for n in (2, 3)}
    table = paper.results_table(cells, ["RS", "mine"], {o: f"F{o}" for o in range(1, 20)}, baseline="RS")
    assert [c.text for c in table.rows[-1]] == ["+/=/−", "", "", "38/0/0"]
    assert all(row[3].mark == "+ (1.00)" for row in table.rows[:-1])
    assert not any("no mark can be" in note for note in table.notes)
    few = {cell: {name: runs[:3] for name, runs in by.items()} for cell, by in cells.items()}
    table = paper.results_table(few, ["RS", "mine"], {o: f"F{o}" for o in range(1, 20)}, baseline="RS")
    assert [c.text for c in table.rows[-1]] == ["+/=/−", "", "", "0/38/0"]
    assert any("On F1 n=2 and 37 other row(s) no mark can be + or −: with 3 and 3 runs the smallest two-sided p "
               "of the exact test, over 1 comparison(s), is 0.1" in note for note in table.notes), table.notes


def test_every_figures_text_is_at_least_10_px_as_the_page_shows_it(real_campaign):
    """Each figure is shown 520 px wide (the wide ones across the page, about
    1068 px): its SVG's user units scale by that width over its own, and no
    text may come out under 10 px."""
    folder = real_campaign[0] / "report"
    page = (folder / "index.html").read_text()
    shown = re.findall(r'<figure( class="wide")?><img src="figures/([^"]+)"', page)
    assert len(shown) > 5
    for wide, name in shown:
        svg = (folder / "figures" / name).read_text()
        width = float(re.search(r'viewBox="0 0 ([0-9.]+) ', svg).group(1))
        scale = (1068 if wide else 520) / width
        sizes = [float(v) for v in re.findall(r"font: ([0-9.]+)px", svg)]
        assert sizes, name
        assert min(sizes) * scale >= 10, (name, min(sizes), round(scale, 3))


def test_hostile_names_through_a_whole_report(tmp_path):
    """Every hostile name as an algorithm of one report: the HTML holds it
    escaped (no live tag), every figure's text draws it as written, and the
    paper tables carry it as their formats require."""
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    reporting.report(_random_searches_named(HOSTILE_NAMES, tmp_path, "2", 60), tmp_path / "report")
    folder = tmp_path / "report"
    page = (folder / "index.html").read_text()
    assert "<script>alert" not in page
    figures = [p.read_text() for p in (folder / "figures").glob("*.svg")]
    for name in HOSTILE_NAMES:
        shown = name.replace("\n", " ") if "\n" in name else name
        assert html.escape(name) in page or html.escape(shown) in page, name
        if "\n" not in name:  # (a figure draws a newline as a line break; a long name is cut)
            drawn = name if len(name) <= reporting.DRAWN_NAME else name[:reporting.DRAWN_NAME - 1] + "…"
            assert any(html.escape(drawn, quote=False) in svg for svg in figures), name
    cd = (folder / "figures" / "cd_n2.svg").read_text()
    assert all(html.escape(n if len(n) <= 20 else n[:19] + "…", quote=False) in cd
               for n in HOSTILE_NAMES if "\n" not in n)
    md = (folder / "tables" / "results.md").read_text()
    assert "<script" not in md and md.splitlines()[2].count(" | ") == len(HOSTILE_NAMES) + 1
    header = next(csv.reader(open(folder / "tables" / "results.csv")))
    assert header[-1] == "equal below" and sorted(header[2:-1]) == sorted(("'" + n if n.startswith("=") else n) for n in HOSTILE_NAMES)
