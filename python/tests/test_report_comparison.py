"""tolvex report's comparison: which errors tie, which tests form a
family, what a third algorithm may change, and what the page says of
itself. Records are made by hand, so that each case shows one fault."""
import csv
import hashlib
import math
import os
import re
import subprocess

import numpy as np
import pytest

from tolvex import campaign, paper, reporting, statistics

CLI = os.environ.get("TOLVEX_CLI")


def record(name, objective, n, repetition, trace, target=0.0, budget=1000, plan=None):
    settings = campaign.RunSpec(f"F{objective}", n, repetition, "user", budget, 1, name=name, target=target)
    return campaign.Record(settings, "0.4.0", "correct", trace[-1][0], trace[-1][1], tuple(trace), plan=plan)


def runs_of(name, objective, finals, n=2, equal_below=0.0, target=0.0, budget=1000, first=None):
    """Runs ending at `finals`, each after improving at evaluation `first` (or 1)."""
    out = []
    for k, final in enumerate(finals):
        trace = [(1, 1e3), (first or 2, final), (budget, final)]
        out.append(reporting.Run(record(name, objective, n, k, trace, target, budget), name, f"{name}.jsonl", k + 1,
                                 equal_below))
    return out


def write_records(path, records):
    campaign.write(sorted(records, key=lambda r: r.key()), records_file=path)
    return path


def rows(folder, name):
    with open(os.path.join(folder, "tables", name)) as f:
        return list(csv.DictReader(f))


def test_errors_below_the_tie_level_are_one_tie_class():
    """3.81e-11 against 1.55e-12 (a self-adaptive ES against CMA-ES), and
    1.99e-15 against 0: at the default level 1e-8 they tie in the cell's
    test, in the suite's wins and losses, and in the results table; with
    the level off (0) they are a difference again."""
    finals = {"ES": [3.81e-11 * (1 + k / 10) for k in range(7)], "CMA-ES": [1.55e-12 * (1 + k / 10) for k in range(7)],
              "DE": [1.99e-15] * 7, "zero": [0.0] * 7}
    for level, tied in ((reporting.EQUAL_BELOW, True), (0.0, False)):
        cells = {(o, 2): {name: runs_of(name, o, values, equal_below=level) for name, values in finals.items()}
                 for o in range(1, 5)}
        for cell, a, b, p, p_holm, effect, winner, floor in reporting.comparisons(cells):
            if {a, b} in ({"ES", "CMA-ES"}, {"DE", "zero"}):
                assert (winner is None and p == 1.0 and effect == 0.5) == tied, (level, a, b, p, winner)
        problems, means = reporting.problem_table(cells, ["ES", "CMA-ES"])
        wins, ties, losses = statistics.win_tie_loss(means[:, 0], means[:, 1])
        assert ((wins, losses) == (0, 0)) == tied
        table = paper.results_table(cells, ["CMA-ES", "DE", "ES", "zero"], {o: f"F{o}" for o in range(1, 5)},
                                    baseline="CMA-ES", equal_below=level)
        assert all(cell.bold for cell in table.rows[0][2:]) == tied
        assert ("errors at or below 1e-08 count as 1e-08" in table.caption) == tied


def test_each_problem_is_its_own_family_among_eight_algorithms():
    """8 algorithms at 7 runs on 19 problems: CMA-ES against random search
    (A12 = 1 everywhere) is significant in every cell, on final errors and
    on runtimes, though 532 tests of the whole table would leave none."""
    rng = np.random.default_rng(5)
    names = ["cmaes", "random", "de", "lshade", "spso", "sep-cmaes", "DE(F=0.8)", "mine"]
    cells = {}
    for o in range(1, 20):
        cell = {}
        for name in names:
            if name == "cmaes":
                finals, first = 1e-6 * (1 + rng.random(7)), 50
            elif name == "random":
                finals, first = 1e2 * (1 + rng.random(7)), 2
            else:
                finals, first = 10.0 ** rng.uniform(-5, 2, 7), int(rng.integers(2, 900))
            cell[name] = runs_of(name, o, finals, first=first)
        cells[(o, 2)] = cell
    final = [row for row in reporting.comparisons(cells) if {row[1], row[2]} == {"cmaes", "random"}]
    assert len(final) == 19 and all(row[6] == "cmaes" for row in final), [row[4] for row in final]
    runtime = [row for row in reporting.runtime_comparisons(cells, targets=(1e-1,))
               if {row[1], row[2]} == {"cmaes", "random"}]
    assert len(runtime) == 19 and all(row[7] == "cmaes" for row in runtime)


def test_a_third_algorithm_changes_only_the_numbers_of_the_whole_family(tmp_path):
    """The whole report for {A, B} and for {A, B, C}, C with a coarser target
    (1e1) and fewer runs: every number that concerns A and B is the same,
    but for the columns whose definition takes in the whole family (an
    adjusted p and what it decides, the ranks, a ratio to the best ERT),
    which the manual lists."""
    rng = np.random.default_rng(3)
    plan = campaign.Plan(tuple(f"F{o}" for o in range(1, 7)), (2, 3), 7, 1000)
    made = {"A": [], "B": []}
    for o in range(1, 7):
        for n in (2, 3):
            for k in range(7):
                for name, scale in (("A", 1e-3), ("B", 1e-2)):
                    final = scale * rng.random() * 10.0 ** rng.integers(-1, 2)
                    hit = int(rng.integers(2, 900))
                    made[name].append(record(name, o, n, k, [(1, 100.0), (hit // 2, 20.0), (hit, final), (1000, final)],
                                             plan=plan))
    c_plan = campaign.Plan(plan.objectives, plan.dimensions, 4, 1000)
    made["C"] = [record("C", o, n, k, [(1, 90.0), (5, 9.0)], target=10.0, plan=c_plan)
                 for o in range(1, 7) for n in (2, 3) for k in range(4)]
    files = {name: write_records(tmp_path / f"{name}.jsonl", records) for name, records in made.items()}
    reporting.report([files["A"], files["B"]], tmp_path / "two", baseline="A")
    reporting.report(list(files.values()), tmp_path / "three", baseline="A")
    family = {"statistics.csv": {"p (Holm)", "better"}, "runtimes.csv": {"p (Holm)", "faster"},
              "wilcoxon.csv": {"p (Holm)"}}
    pair = {"A", "B"}
    for name in ("ert.csv", "fixed_budget.csv", "ecdf.csv"):
        two = [r for r in rows(tmp_path / "two", name)]
        three = [r for r in rows(tmp_path / "three", name) if r["algorithm"] in pair]
        assert two == three, name
    for name in ("statistics.csv", "runtimes.csv", "wilcoxon.csv"):
        def of(folder):
            return [{k: v for k, v in r.items() if k not in family[name]} for r in rows(folder, name)
                    if {r["A"], r["B"]} == pair]
        assert of(tmp_path / "two") == of(tmp_path / "three") and of(tmp_path / "two"), name
    for name in ("ecdf_area.csv", "auc.csv", "checkpoints.csv"):
        two, three = rows(tmp_path / "two", name), rows(tmp_path / "three", name)
        keep = [k for k in two[0] if not k.startswith("C")]
        assert [{k: r[k] for k in keep} for r in two] == [{k: r[k] for k in keep} for r in three], name
    # The results table: each value its own; B's mark keeps the pair's A12
    # (its + or = may change with the family).
    two, three = rows(tmp_path / "two", "results.csv"), rows(tmp_path / "three", "results.csv")
    for r2, r3 in zip(two, three):
        assert r2["A"] == r3["A"]
        assert r2["B"].split(" (")[:2] == r3["B"].split(" (")[:2] and r2["B"][-6:] == r3["B"][-6:], (r2, r3)
    # C's coarse target shows in C's own column and nowhere else.
    assert all(r["C"].startswith("1.00e+01 ± 0") for r in three[:-1])
    assert not any(r["A"].startswith("1.00e+01") or r["B"].startswith("1.00e+01") for r in three[:-1])
    # The areas of C count the targets below 1e1 as not reached: of the 51
    # targets it reaches 1e2 at evaluation 1 (error 90) and the next five,
    # down to 1e1, at evaluation 5; the log axis runs from 1 to 1000.
    area = float(rows(tmp_path / "three", "ecdf_area.csv")[0]["C"])
    assert area == pytest.approx((3 + 5 * (3 - math.log10(5))) / (51 * 3), rel=1e-12)


def test_the_post_hoc_control_is_the_baseline_when_one_is_given(tmp_path):
    rng = np.random.default_rng(1)
    plan = campaign.Plan(tuple(f"F{o}" for o in range(1, 6)), (2,), 3, 1000)
    records = {name: [record(name, o, 2, k, [(1, 100.0), (10, e), (1000, e)], plan=plan)
                      for o in range(1, 6) for k in range(3) for e in [scale * rng.random()]]
               for name, scale in (("best", 1e-4), ("mid", 1e-2), ("worst", 1.0))}
    files = [write_records(tmp_path / f"{name}.jsonl", r) for name, r in records.items()]
    reporting.report(files, tmp_path / "default")
    reporting.report(files, tmp_path / "chosen", baseline="worst")
    assert rows(tmp_path / "default", "post_hoc.csv")[0]["algorithm"] == "best"
    control = rows(tmp_path / "chosen", "post_hoc.csv")[0]
    assert control["algorithm"] == "worst" and control["z"] == "control"
    pairs = rows(tmp_path / "chosen", "all_pairs.csv")
    assert {(r["A"], r["B"]) for r in pairs} == {("best", "mid"), ("best", "worst"), ("mid", "worst")}


def test_the_page_says_how_it_was_made_and_warns_of_budgets_once(tmp_path):
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    shape = ["--objectives", "F1,F4,F9", "--dims", "2", "--reps", "2", "--optimiser", "random"]
    for name, budget in (("short", "100xn"), ("long", "300xn")):
        subprocess.run([CLI, "run", *shape, "--budget", budget, "--name", name, "--records", tmp_path / f"{name}.jsonl"],
                       check=True, capture_output=True)
    r = subprocess.run([CLI, "report", tmp_path / "short.jsonl", tmp_path / "long.jsonl", "--out", tmp_path / "r",
                        "--equal-below", "1e-6"], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    page = (tmp_path / "r" / "index.html").read_text()
    assert page.count("Budgets differ") == 1
    assert re.search(r"Budgets differ on 3 of 3 [^<]*long: 300 x n; short: 100 x n[^<]*one --budget", page)
    assert "--equal-below 1e-6" in page and "errors at or below 1e-06 count as 1e-06" in page
    for name in ("short.jsonl", "long.jsonl"):
        digest = hashlib.sha256((tmp_path / name).read_bytes()).hexdigest()
        assert digest in page
    assert re.search(r"with tolvex [0-9.]+, math \w+", page)
    assert {r["equal below"] for r in rows(tmp_path / "r", "fixed_budget.csv")} == {"1e-06"}
    assert "count as 1e-06" in (tmp_path / "r" / "tables" / "results.tex").read_text().split("\\caption{")[1][:200]
    bad = subprocess.run([CLI, "report", tmp_path / "short.jsonl", "--out", tmp_path / "x", "--equal-below", "-1"],
                         capture_output=True, text=True)
    assert bad.returncode != 0 and "--equal-below" in bad.stderr and not (tmp_path / "x").exists()


def test_every_run_failed_and_planned_cells_without_runs(tmp_path):
    """A campaign whose runs all failed gets a page that says so (exit 0);
    a planned cell with no runs is listed and flagged."""
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    subprocess.run([CLI, "run", "--objectives", "F1", "--dims", "2", "--reps", "1", "--budget", "20", "--name", "f",
                    "--external", 'sh -c "exit 1"', "--records", tmp_path / "fx.jsonl"], capture_output=True)
    r = subprocess.run([CLI, "report", tmp_path / "fx.jsonl", "--out", tmp_path / "out"], capture_output=True,
                       text=True)
    assert r.returncode == 0, r.stderr
    page = (tmp_path / "out" / "index.html").read_text()
    assert "Every one of the 1 run(s) failed" in page and "f F1 n=2 repetition 0 failed" in page
    plan = campaign.Plan(("F1", "F2"), (2,), 3, 1000)
    held = [record("A", 1, 2, k, [(1, 5.0), (1000, 1.0)], plan=plan) for k in range(2)]
    reporting.report([write_records(tmp_path / "a.jsonl", held)], tmp_path / "gaps")
    page = (tmp_path / "gaps" / "index.html").read_text()
    assert "<tr><td>F2</td><td>2</td><td>none</td></tr>" in page
    assert "A planned 3 runs on F2 n=2 and has none" in page and "A has 2 of its 3 runs on F1 n=2" in page


def test_styles_are_distinct_for_many_algorithms_and_independent_of_references():
    own = [f"algorithm {k:02d}" for k in range(16)]
    styles = reporting.algorithm_styles(own)
    pairs = {(s["color"], str(s["linestyle"])) for s in styles.values()}
    assert len(pairs) == 16
    with_references = reporting.algorithm_styles(sorted(own + ["CMA-ES (reference)", "DE (reference)"]),
                                                 {"CMA-ES (reference)": "cmaes", "DE (reference)": "de"})
    assert all(with_references[name] == styles[name] for name in own)
    alone = reporting.algorithm_styles(["DE (reference)"], {"DE (reference)": "de"})
    assert alone["DE (reference)"] == with_references["DE (reference)"]
    # The light yellow is never a thin dotted line.
    for name, style in reporting.algorithm_styles([f"a{k:02d}" for k in range(32)]).items():
        if style["color"] == "#F0E442":
            assert style["linestyle"] != ":" and style["linewidth"] > 2


def test_a_column_of_one_run_says_its_marks_cannot_be_significant():
    cells = {(o, 2): {"base": runs_of("base", o, [1.0 + k for k in range(7)]),
                      "one": runs_of("one", o, [0.01])} for o in range(1, 20)}
    table = paper.results_table(cells, ["base", "one"], {o: f"F{o}" for o in range(1, 20)}, baseline="base")
    assert any(note.startswith("one: on 19 row(s) its marks cannot be + or −") for note in table.notes), table.notes


def test_scaling_figures_label_each_dimension_once_in_one_size(tmp_path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    cells = {(o, n): {"A": runs_of("A", o, [0.5, 0.25], n=n, first=50 * n)} for o in (1, 2) for n in (10, 20, 30)}
    (tmp_path / "figures").mkdir()
    with matplotlib.rc_context({"svg.fonttype": "none"}):  # (the report's: text kept as text)
        reporting.scaling_figures(plt, cells, reporting.algorithm_styles(["A"]), [10, 20, 30], {1: "F1", 2: "F2"},
                                  tmp_path)
    svg = (tmp_path / "figures" / "scaling_ert_0.svg").read_text()
    ticks = re.findall(r'<g id="xtick_\d+">.*?<text style="font: ([0-9.]+)px[^>]*>([^<]*)</text>', svg, flags=re.S)
    assert {label for _, label in ticks} == {"10", "20", "30"} and len({size for size, _ in ticks}) == 1, ticks


def test_convergence_is_drawn_down_to_the_tie_level_with_its_line():
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots()
    runs = {"A": runs_of("A", 1, [0.0, 1e-15], equal_below=reporting.EQUAL_BELOW)}
    reporting.convergence_panel(axes, runs, reporting.algorithm_styles(["A"]))
    levels = [set(line.get_ydata()) for line in axes.lines if len(set(line.get_ydata())) == 1]
    assert {reporting.EQUAL_BELOW} in levels and axes.get_ylim()[0] < reporting.EQUAL_BELOW
    plt.close(figure)


def test_a_trace_that_starts_after_the_first_evaluation_is_reported(tmp_path):
    """A record the reader takes may know no error before its trace's first
    point (evaluation 5 here): the report is made, and what it cannot know
    is n/a, never a number or a crash."""
    plan = campaign.Plan(("F1",), (2,), 2, 100)
    late = [record("late", 1, 2, k, [(5, 9.0), (100, 1.0)], budget=100, plan=plan) for k in range(2)]
    reporting.report([write_records(tmp_path / "late.jsonl", late)], tmp_path / "report")
    budgets = {r["budget"]: r["median"] for r in rows(tmp_path / "report", "fixed_budget.csv")}
    assert budgets == {"1": "", "10": "9.0", "end": "1.0"}
    [checkpoints] = rows(tmp_path / "report", "checkpoints.csv")
    assert checkpoints["late: 1.2%"] == "n/a" and checkpoints["late: 100%"] == "1.00e+00"
