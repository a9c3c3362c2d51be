"""tolvex report: run records turned into a static HTML report.

    tolvex.report(["de.jsonl", "my-es.jsonl"], "report")

writes report/index.html with its figures (SVG) and tables (CSV): a summary
of what was run, the median error against evaluations, ECDFs of runtime over
a fixed set of targets, the expected running time, a fixed-budget table and
pairwise Mann-Whitney tests. Everything is computed from the records alone,
and the same records always give the same bytes (no dates, fixed SVG ids,
everything sorted), so a report can be diffed and kept in version control.

Definitions, as the report's captions state them:
- a run's best error at evaluation t is the smallest error among its first t
  evaluations; after its last evaluation it keeps its final error;
- a run reaches target e at the first evaluation whose best error is <= e;
- ERT(e) = (evaluations of all runs, each counted until it reached e or, if it
  never did, until its end) / (runs that reached e); infinite with none.
"""
import csv
import html
import io
import math
import os
import shutil
import struct
import sys
import zlib

import numpy as np

from . import campaign
from ._native import native
from .objectives import get, suite
from .statistics import SIGNIFICANCE, a12, holm, mann_whitney

# 51 targets, every fifth of a decade from 1e2 down to 1e-8: fixed, never
# taken from the data.
ECDF_TARGETS = tuple(10.0 ** (2 - k / 5) for k in range(51))
ERT_TARGETS = (1e1, 1e-1, 1e-3, 1e-5, 1e-8)
BUDGET_FRACTIONS = (1000, 100, 10)  # the fixed budgets: the campaign's budget over these
FLOOR = 1e-10  # errors below it (0 among them) are drawn at it
CEILING = 1e250  # errors above it (a NaN point's, the largest double) are drawn at it
BOOTSTRAP_SAMPLES = 1000
BOOTSTRAP_SEED = 20261222
# Okabe and Ito's palette, distinguishable with every common colour-vision
# deficiency; line styles and markers tell algorithms apart in grey too.
COLOURS = ("#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000", "#F0E442")
STYLES = ("-", "--", "-.", ":")
MARKERS = ("o", "s", "^", "D", "v", "P", "X", "*")


class ReportError(Exception):
    """A record set that cannot be reported: the message names the file and
    line."""


class Run:
    """One run as the report uses it: its trace as arrays."""

    def __init__(self, record, algorithm, path, line):
        s = record.settings
        self.algorithm = algorithm
        self.objective = get(s.objective).number
        self.label = s.objective
        self.dimension = s.dimension
        self.repetition = s.repetition
        self.budget = s.budget
        self.target = s.target  # the run stopped once its best error was at or below it; 0: none
        self.evaluations = record.evaluations
        self.final = record.best_error
        self.at = np.array([t[0] for t in record.trace], dtype=np.int64)
        self.best = np.array([t[1] for t in record.trace], dtype=np.float64)
        self.record = record
        self.where = f"{path}, line {line}"

    def best_at(self, evaluations):
        """Best error within the first t evaluations, for each t (NaN before
        the first evaluation)."""
        t = np.asarray(evaluations)
        index = np.searchsorted(self.at, t, side="right") - 1
        return np.where(index >= 0, self.best[np.maximum(index, 0)], np.nan)

    def hitting_time(self, target):
        """The evaluation at which the run first reached `target`, or None."""
        reached = np.nonzero(self.best <= target)[0]
        return int(self.at[reached[0]]) if reached.size else None


# ---- the numbers ---------------------------------------------------------

def _costs(runs, target):
    """Each run's evaluations until it reached `target` (or until its end),
    and whether it reached it."""
    hits = [run.hitting_time(target) for run in runs]
    return ([run.evaluations if hit is None else hit for run, hit in zip(runs, hits)],
            [hit is not None for hit in hits])


def ert(runs, target):
    """(ERT, successes) of `runs` for `target`."""
    costs, hits = _costs(runs, target)
    successes = sum(hits)
    return (sum(costs) / successes if successes else float("inf")), successes


def ert_interval(runs, target, rng):
    """A 95% bootstrap interval of the ERT: runs drawn with replacement,
    BOOTSTRAP_SAMPLES times, from `rng`; the 2.5% and 97.5% order statistics."""
    costs, hits = (np.array(a) for a in _costs(runs, target))
    costs = costs.astype(np.float64)
    draws = rng.integers(0, len(runs), size=(BOOTSTRAP_SAMPLES, len(runs)))
    successes = hits[draws].sum(axis=1)
    with np.errstate(divide="ignore"):
        samples = np.sort(np.where(successes > 0, costs[draws].sum(axis=1) / np.maximum(successes, 1), np.inf))
    return samples[int(0.025 * BOOTSTRAP_SAMPLES)], samples[int(np.ceil(0.975 * BOOTSTRAP_SAMPLES)) - 1]


def cell_rng(number, n, algorithm, target):
    """The bootstrap's random stream of one cell (objective, n, algorithm,
    target), from the cell alone: adding algorithms to a report, or leaving
    some out, leaves every other cell's interval as it was."""
    target_bits = struct.unpack("<Q", struct.pack("<d", float(target)))[0]
    entropy = [BOOTSTRAP_SEED, number, n, zlib.crc32(algorithm.encode()), target_bits]
    return np.random.default_rng(np.random.SeedSequence(entropy))


def ecdf(runs, evaluations, targets=ECDF_TARGETS):
    """The fraction of (run, target) pairs reached within each evaluation
    count of `evaluations`."""
    times = np.array([np.inf if (h := run.hitting_time(t)) is None else h for run in runs for t in targets])
    return np.array([np.count_nonzero(times <= x) / times.size for x in evaluations])


def fixed_budget(runs, budget):
    """(best, median, mean, worst) of the runs' best errors within `budget`
    evaluations (None: their final errors), or None when a run ended before
    it (it was not run that long)."""
    if budget is None:
        values = np.array([run.final for run in runs])
    elif any(run.evaluations < budget for run in runs):
        return None
    else:
        values = np.array([float(run.best_at(budget)) for run in runs])
    return values.min(), _median(values), _mean(values), values.max()


# Errors as large as the largest double (a NaN point scores that) must not
# make a mean or a median infinite: where the double sum overflows, it is
# taken in numpy's longdouble, whose range holds it, and a middle pair is
# halved before it is added.
def _mean(values):
    with np.errstate(over="ignore"):
        mean = values.mean()
    if not np.isfinite(mean) and np.all(np.isfinite(values)):
        mean = float(values.astype(np.longdouble).mean())
    return mean


def _median(values):
    ordered = np.sort(values)
    middle = len(ordered) // 2
    if len(ordered) % 2 == 1:
        return float(ordered[middle])
    low, high = float(ordered[middle - 1]), float(ordered[middle])
    with np.errstate(over="ignore"):
        median = (low + high) / 2
    return low / 2 + high / 2 if np.isinf(median) and np.isfinite(high) else median


def fixed_budgets(by_algorithm):
    """The fixed budgets of a cell, log-spaced below its budget B (the
    largest of its runs'): B/1000, B/100 and B/10 evaluations, at least 1,
    each once; the table's last row is each run's end."""
    budget = max(run.budget for runs in by_algorithm.values() for run in runs)
    return sorted({max(1, round(budget / fraction)) for fraction in BUDGET_FRACTIONS})


def comparable_floor(*groups):
    """The error below which runs of these groups cannot be compared: the
    largest target that stopped any of them (0: none). A run stopped at its
    target says only that it got there, not how far below it would go."""
    return max((run.target for runs in groups for run in runs), default=0.0)


def comparisons(cells):
    """Every pair of algorithms in every cell, on their final errors: (cell,
    A, B, p, Holm p, A12, winner or None, floor), A before B by name. Errors
    at or below the floor (the larger target of the two, 0 for none) count
    as equal. Swapping A and B flips A12 to 1 - A12 and the winner, and
    nothing else."""
    rows = []
    for cell, by_algorithm in cells.items():
        names = sorted(by_algorithm)
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                floor = comparable_floor(by_algorithm[a], by_algorithm[b])
                x = np.maximum([r.final for r in by_algorithm[a]], floor)
                y = np.maximum([r.final for r in by_algorithm[b]], floor)
                rows.append([cell, a, b, mann_whitney(x, y), None, a12(x, y), None, floor])
    _decide(rows)
    return rows


def _decide(rows, p=3):
    """Holm's correction over the whole table, and the winner where it is
    significant: the algorithm with the smaller values (A12 above 0.5: A).
    Each row holds A and B at 1 and 2, then the p-value, the corrected
    p-value, A12 and the winner from index p on."""
    for row, corrected in zip(rows, holm([row[p] for row in rows])):
        row[p + 1] = corrected
        if corrected < SIGNIFICANCE and row[p + 2] != 0.5:
            row[p + 3] = row[1] if row[p + 2] > 0.5 else row[2]


def runtime_comparisons(cells, targets=None):
    """Every pair of algorithms in every cell, on their runtimes to each
    target that some run of the two reached and that lies at or above both
    algorithms' stopping targets: (cell, A, B, target, p, Holm p, A12,
    winner or None). A run that never reached the target ranks after every
    run that did. Holm's correction runs over the whole table."""
    rows = []
    for cell, by_algorithm in cells.items():
        names = sorted(by_algorithm)
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                floor = comparable_floor(by_algorithm[a], by_algorithm[b])
                for target in targets or ERT_TARGETS:
                    if target < floor:
                        continue
                    x = [_runtime(r, target) for r in by_algorithm[a]]
                    y = [_runtime(r, target) for r in by_algorithm[b]]
                    if all(math.isinf(v) for v in x + y):
                        continue
                    rows.append([cell, a, b, target, mann_whitney(x, y), None, a12(x, y), None])
    _decide(rows, p=4)
    return rows


def _runtime(run, target):
    hit = run.hitting_time(target)
    return math.inf if hit is None else float(hit)


# ---- reading -------------------------------------------------------------

def _record_lines(path):
    """The line number of each record of a file (the reader skips blank lines)."""
    with open(path, "rb") as f:
        return [number for number, line in enumerate(f, start=1) if line.strip()]


def read(paths, progress=None):
    """The runs of the record files, grouped: {(objective, dimension):
    {algorithm: [runs by repetition]}}, and the records' version and math.
    ReportError names the file and line of anything that cannot be read or
    compared."""
    cells, first, seen = {}, None, {}
    for k, path in enumerate(paths):
        path = os.fspath(path)
        try:
            with open(path, "rb") as f:
                if f.readline().startswith(b"# tolvex run log"):
                    # A log holds checkpoints, not whole runs.
                    raise ReportError(f"{path} is a CSV log: a report reads the record files "
                                      "(tolvex run --records) of the runs")
        except OSError:
            pass  # the reader below says why the file cannot be read
        try:
            records = campaign.read_records(path)
        except ValueError as error:
            raise ReportError(str(error)) from None
        lines = _record_lines(path)
        for record, line in zip(records, lines):
            where = f"{path}, line {line}"
            if first is None:
                first = (record.version, record.math, where)
            elif (record.version, record.math) != first[:2]:
                raise ReportError(f"{where}: tolvex {record.version}, math {record.math}; {first[2]}: tolvex "
                                  f"{first[0]}, math {first[1]} (a report compares runs of one library version "
                                  "and math mode)")
            run = Run(record, campaign.algorithm_name(record), path, line)
            key = (run.algorithm, run.objective, run.dimension, run.repetition)
            if key in seen:
                if seen[key].record != record:
                    raise ReportError(f"{where}: {run.algorithm} {run.label} n={run.dimension} repetition "
                                      f"{run.repetition} has another result in {seen[key].where}")
                continue
            seen[key] = run
            if record.failure is None:
                cells.setdefault((run.objective, run.dimension), {}).setdefault(run.algorithm, []).append(run)
        if progress:
            progress("reading records", k + 1, len(paths))
    if first is None:
        raise ReportError("no records in " + ", ".join(map(os.fspath, paths)))
    # Sorted throughout, so that the order of the files changes nothing.
    for by_algorithm in cells.values():
        for runs in by_algorithm.values():
            runs.sort(key=lambda r: r.repetition)
    cells = {key: dict(sorted(by_algorithm.items())) for key, by_algorithm in sorted(cells.items())}
    failed = [run for run in seen.values() if run.record.failure is not None]
    failed.sort(key=lambda r: (r.algorithm, r.objective, r.dimension, r.repetition))
    return cells, first[0], first[1], failed


# ---- the figures ---------------------------------------------------------

def _grid(largest):
    """Evaluation counts 1 .. largest, 20 per decade, and largest itself."""
    points = np.unique(np.round(10.0 ** (np.arange(0, 20 * np.log10(max(largest, 1)) + 1) / 20)).astype(np.int64))
    return np.unique(np.append(points[points <= largest], largest))


def _style(index):
    return dict(color=COLOURS[index % len(COLOURS)], linestyle=STYLES[index % len(STYLES)])


def _figure(plt, width=6.4, height=4.0):
    figure, axes = plt.subplots(figsize=(width, height), layout="constrained")
    axes.grid(True, which="major", color="#dddddd", linewidth=0.6)
    return figure, axes


def _save(figure, path, plt):
    figure.savefig(path, format="svg", metadata={"Date": None, "Creator": "tolvex report"})
    plt.close(figure)


def convergence_figure(plt, cell_runs, algorithms, title, path):
    figure, axes = _figure(plt)
    drawn = []
    for name in cell_runs:
        runs = cell_runs[name]
        i = algorithms.index(name)
        grid = _grid(max(r.evaluations for r in runs))
        values = np.clip(np.array([r.best_at(np.minimum(grid, r.evaluations)) for r in runs]), FLOOR, CEILING)
        low, median, high = np.percentile(values, [25, 50, 75], axis=0)
        drawn.append(values)
        axes.fill_between(grid, low, high, color=_style(i)["color"], alpha=0.18, linewidth=0)
        axes.plot(grid, median, label=f"{name} ({len(runs)} runs)", linewidth=2, **_style(i))
    bottom, top, floor_reached = convergence_limits(drawn)
    if floor_reached:
        axes.axhline(FLOOR, color="#888888", linewidth=0.8, linestyle=":")
    axes.set_ylim(bottom, top)
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("evaluations")
    axes.set_ylabel("best error f(x) - f(x*)")
    axes.set_title(title)
    axes.legend(loc="best", frameon=False)
    _save(figure, path, plt)


def convergence_limits(drawn):
    """The y range of a convergence panel, fitted to the values drawn (each
    algorithm's runs, clipped to [FLOOR, CEILING]): a third of a decade of
    margin on a log axis, at least a decade in all; and whether the floor is
    reached (then its line is drawn)."""
    low = min(float(np.min(v)) for v in drawn)
    high = max(float(np.max(v)) for v in drawn)
    bottom, top = math.log10(low) - 1 / 3, math.log10(high) + 1 / 3
    if top - bottom < 1:
        middle = (top + bottom) / 2
        bottom, top = middle - 0.5, middle + 0.5
    return 10.0 ** bottom, 10.0 ** top, low <= FLOOR


def ecdf_figure(plt, by_algorithm, algorithms, title, path):
    figure, axes = _figure(plt)
    for name in by_algorithm:
        runs = by_algorithm[name]
        i = algorithms.index(name)
        budget = max(r.evaluations for r in runs)
        grid = _grid(budget)
        axes.step(grid, ecdf(runs, grid), where="post", linewidth=2, label=f"{name} ({len(runs)} runs)", **_style(i))
        axes.axvline(budget, color=_style(i)["color"], linewidth=1, linestyle=(0, (1, 3)))
    axes.set_xscale("log")
    axes.set_ylim(-0.02, 1.02)
    axes.set_xlabel("evaluations (dotted: each algorithm's largest budget)")
    axes.set_ylabel("fraction of (run, target) pairs reached")
    axes.set_title(title)
    axes.legend(loc="upper left", frameon=False)
    _save(figure, path, plt)


# ---- the page ------------------------------------------------------------

def _number(v):
    if v is None:
        return "n/a"
    if isinstance(v, (int, np.integer)):
        return str(int(v))
    if v == float("inf"):
        return "inf"
    return f"{v:.3g}"


def _table(header, rows):
    head = "".join(f"<th>{html.escape(h)}</th>" for h in header)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(str(c))}</td>" for c in row) + "</tr>\n" for row in rows)
    return f"<table><thead><tr>{head}</tr></thead>\n<tbody>\n{body}</tbody></table>\n"


def _csv(path, header, rows):
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(header)
    writer.writerows(rows)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text.getvalue())


STYLE = """
body { font-family: "DejaVu Sans", Verdana, sans-serif; font-size: 16px; line-height: 1.45; color: #1a1a1a;
       max-width: 1100px; margin: 2em auto; padding: 0 1em; }
h1 { font-size: 1.8em; } h2 { font-size: 1.35em; margin-top: 2em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1.1em; }
table { border-collapse: collapse; margin: 0.8em 0; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; text-align: right; }
th { background: #f2f2f2; } td:first-child, th:first-child { text-align: left; }
figure { display: inline-block; margin: 0.5em 1em 1.5em 0; width: 520px; vertical-align: top; }
figure img { width: 100%; border: 1px solid #eee; }
figcaption { font-size: 0.85em; color: #333; }
.note { background: #fff6dd; border-left: 4px solid #E69F00; padding: 0.5em 1em; }
nav a { margin-right: 1em; }
"""


def report(paths, out, progress=None):
    """Writes the report of the record files `paths` into the new folder
    `out`: index.html, figures/*.svg and tables/*.csv. ReportError names the
    file and line of a record set that cannot be reported; OSError when the
    folder exists and is not empty, or cannot be written."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    out = os.fspath(out)
    if os.path.exists(out) and (not os.path.isdir(out) or os.listdir(out)):
        raise OSError(f"{out}: the report goes into a new or empty folder")
    paths = [os.fspath(p) for p in paths]
    cells, version, math, failed = read(paths, progress)
    # Made beside the folder and renamed into place: a failure leaves no
    # half-written report.
    final, out = out, f"{out.rstrip(os.sep)}.partial-{os.getpid()}"
    shutil.rmtree(out, ignore_errors=True)
    try:
        _write(cells, version, math, failed, paths, out, progress, plt, matplotlib)
        os.replace(out, final)
    finally:
        shutil.rmtree(out, ignore_errors=True)
    return os.path.join(final, "index.html")


def _write(cells, version, math, failed, paths, out, progress, plt, matplotlib):
    os.makedirs(os.path.join(out, "figures"))
    os.makedirs(os.path.join(out, "tables"))
    algorithms = sorted({name for by_algorithm in cells.values() for name in by_algorithm})
    dimensions = sorted({n for _, n in cells})
    label = {number: suite()[number - 1].label for number, _ in cells}

    style = {"svg.hashsalt": "tolvex-report", "svg.fonttype": "none", "font.size": 11,
             "font.family": "DejaVu Sans", "axes.titlesize": 12, "legend.fontsize": 10}
    sections = []
    with matplotlib.rc_context(style):
        figures = len(cells) * 2 + len(dimensions)
        made = 0

        def tick():
            nonlocal made
            made += 1
            if progress:
                progress("drawing figures", made, figures)

        # Summary.
        settings_rows, notes = [], []
        for name in algorithms:
            some = next(runs[0] for by in cells.values() for n, runs in by.items() if n == name)
            s = some.record.settings
            # The parameters as the optimiser table lists them (a record holds every one).
            parameters = ", ".join(f"{k} {v!r}" for k, v in s.parameters)
            budget = some.record.plan.budget_text().replace("xn", " x n")
            settings_rows.append([name, native().optimisers()[s.optimiser].record_name, parameters or "-",
                                  str(s.master_seed), budget, f"{s.target:g}" if s.target else "none"])
            if s.target:
                notes.append(f"{name} ends each run once its best error is at or below {s.target:g}, its target. "
                             f"Below {s.target:g} its runs say only that they got there: the tests count errors at "
                             f"or below a compared algorithm's target as equal, and ERT to a smaller target is "
                             f"left out (n/a).")
        count_rows = []
        for (number, n), by_algorithm in cells.items():
            row = [label[number], n]
            for name in algorithms:
                runs = by_algorithm.get(name, [])
                planned = runs[0].record.plan.repetitions if runs else 0
                row.append("none" if not runs else str(len(runs)) if len(runs) == planned else f"{len(runs)} of {planned}")
                if not runs:
                    notes.append(f"{name} has no runs on {label[number]} n={n}.")
                elif len(runs) < planned:
                    notes.append(f"{name} has {len(runs)} of its {planned} runs on {label[number]} n={n}.")
            count_rows.append(row)
            budgets = {name: sorted({r.budget for r in runs}) for name, runs in by_algorithm.items()}
            if len({tuple(b) for b in budgets.values()}) > 1:
                notes.append(f"Budgets differ on {label[number]} n={n}: " +
                             "; ".join(f"{name} {', '.join(map(str, b))}" for name, b in sorted(budgets.items())) +
                             ". Final errors and ECDFs then compare runs of different lengths.")
        for run in failed:
            notes.append(f"{run.algorithm} {run.label} n={run.dimension} repetition {run.repetition} failed "
                         f"({run.record.failure}; {run.where}) and is left out.")
        summary = (f"<p>{len(algorithms)} algorithm(s), {len(cells)} objective and dimension cell(s), "
                   f"{sum(len(r) for by in cells.values() for r in by.values())} runs, read from "
                   f"{len(paths)} record file(s). tolvex {html.escape(version)}, math {html.escape(math)}.</p>\n")
        summary += _table(["algorithm", "optimiser", "parameters", "master seed", "budget", "target"], settings_rows)
        summary += "<h3>Runs per cell</h3>\n" + _table(["objective", "n"] + algorithms, count_rows)
        summary += ("".join(f'<p class="note">{html.escape(note)}</p>\n' for note in notes) if notes else
                    "<p>Every cell has every planned run, and the algorithms share their budgets; no target ends "
                    "their runs early.</p>\n")
        sections.append(("summary", "Summary", summary))

        # Convergence.
        body = (f"<p>The median best error against evaluations, over the runs of each algorithm, with the "
                f"interquartile range (25% to 75%) shaded; log-log axes. A run's best error at t evaluations is the "
                f"smallest error among its first t; after its end it keeps its final error. The vertical axis fits "
                f"each panel's data. Errors below {FLOOR:g}, 0 among them, are drawn at {FLOOR:g} (a dotted line "
                f"where some run gets there)"
                + (f", and errors above {CEILING:g} (as a NaN point's) at {CEILING:g}" if any(
                    run.final > CEILING for by_algorithm in cells.values() for runs in by_algorithm.values()
                    for run in runs) else "") + ".</p>\n")
        for (number, n), by_algorithm in cells.items():
            name = f"convergence_f{number}_n{n}.svg"
            convergence_figure(plt, by_algorithm, algorithms, f"{label[number]}, n = {n}",
                               os.path.join(out, "figures", name))
            tick()
            body += (f'<figure><img src="figures/{name}" alt="median best error against evaluations on '
                     f'{label[number]}, n = {n}"><figcaption>{label[number]}, n = {n}: median best error '
                     f"(line) and interquartile range (band) of each algorithm's runs; lower is better."
                     "</figcaption></figure>\n")
        sections.append(("convergence", "Convergence", body))

        # Fixed targets.
        body = ("<p>For 51 fixed targets, every fifth of a decade from 1e2 down to 1e-8 (the same for every "
                "objective, never taken from the data), the fraction of (run, target) pairs whose best error "
                "has reached the target within the evaluations on the x axis. Higher and further left is better; "
                "1 means every run reached every target. The dotted vertical line marks each algorithm's largest "
                "budget.</p>\n")
        for n in dimensions:
            pooled = {}
            for (number, m), by_algorithm in cells.items():
                if m == n:
                    for name, runs in by_algorithm.items():
                        pooled.setdefault(name, []).extend(runs)
            name = f"ecdf_all_n{n}.svg"
            objectives = sorted({number for number, m in cells if m == n})
            ecdf_figure(plt, dict(sorted(pooled.items())), algorithms, f"all objectives, n = {n}",
                        os.path.join(out, "figures", name))
            tick()
            body += (f'<figure><img src="figures/{name}" alt="ECDF of runtime over all objectives, n = {n}">'
                     f"<figcaption>All objectives at n = {n} ({', '.join(label[o] for o in objectives)}): "
                     "the (run, target) pairs of every objective pooled.</figcaption></figure>\n")
        header = ["objective", "n", "algorithm", "evaluations", "fraction reached"]
        rows = []
        for (number, n), by_algorithm in cells.items():
            for name, runs in by_algorithm.items():
                budget = max(r.evaluations for r in runs)
                points = sorted({10 ** k for k in range(int(np.log10(budget)) + 1)} | {budget})
                rows += [[label[number], n, name, x, repr(float(f))] for x, f in zip(points, ecdf(runs, points))]
        _csv(os.path.join(out, "tables", "ecdf.csv"), header, rows)
        body += ('<p>The fractions at 1, 10, 100, ... evaluations and at the largest budget: '
                 '<a href="tables/ecdf.csv">ecdf.csv</a></p>\n')
        for (number, n), by_algorithm in cells.items():
            name = f"ecdf_f{number}_n{n}.svg"
            ecdf_figure(plt, by_algorithm, algorithms, f"{label[number]}, n = {n}", os.path.join(out, "figures", name))
            tick()
            body += (f'<figure><img src="figures/{name}" alt="ECDF of runtime on {label[number]}, n = {n}">'
                     f"<figcaption>{label[number]}, n = {n}: fraction of (run, target) pairs reached."
                     "</figcaption></figure>\n")
        sections.append(("targets", "Fixed targets (ECDF)", body))

        # ERT.
        header = ["objective", "n", "algorithm", "target", "successes", "runs", "ERT", "ERT 2.5%", "ERT 97.5%"]
        rows = []
        stopped = []  # (objective, n, algorithm, target): below the runs' own target
        for (number, n), by_algorithm in cells.items():
            for name, runs in by_algorithm.items():
                for target in ERT_TARGETS:
                    if target < comparable_floor(runs):
                        stopped.append((label[number], n, name, target))
                        continue
                    value, successes = ert(runs, target)
                    low, high = ert_interval(runs, target, cell_rng(number, n, name, target))
                    rows.append([label[number], n, name, f"{target:g}", successes, len(runs), value, low, high])
        _csv(os.path.join(out, "tables", "ert.csv"), header, [r[:6] + [repr(float(v)) for v in r[6:]] for r in rows])
        body = ("<p>The expected running time to reach each target: the evaluations of all runs, each counted "
                "until it reached the target or, if it never did, until its end, divided by the number of runs "
                "that reached it; inf when none did; n/a below the target at which an algorithm's runs stop. "
                "Each cell reads: ERT [95% bootstrap interval, from 1000 "
                "resamples of the runs, seeded from the cell (objective, n, algorithm and target) and "
                f"{BOOTSTRAP_SEED}, so that the other algorithms in the report do not change it] and runs that "
                "reached the target / runs. "
                "Lower is better. "
                '<a href="tables/ert.csv">ert.csv</a></p>\n')
        # One row per algorithm and cell, one column per target: the ERT, its
        # interval and the successes.
        wide = {}
        for objective, n, name, target, successes, runs, value, low, high in rows:
            wide.setdefault((objective, n, name), {})[float(target)] = (
                f"{_number(value)} [{_number(low)}, {_number(high)}] {successes}/{runs}" if successes else
                f"inf, 0/{runs}")
        for objective, n, name, target in stopped:
            floor = comparable_floor(cells[(get(objective).number, n)][name])
            wide.setdefault((objective, n, name), {})[target] = f"n/a (stops at {floor:g})"
        wide = {key: [by_target[t] for t in ERT_TARGETS] for key, by_target in sorted(
            wide.items(), key=lambda item: (get(item[0][0]).number, item[0][1], item[0][2]))}
        body += _table(["objective", "n", "algorithm"] + [f"ERT to {t:g}" for t in ERT_TARGETS],
                       [list(key) + cells_text for key, cells_text in wide.items()])
        sections.append(("ert", "Expected running time", body))

        # Fixed budgets.
        header = ["objective", "n", "algorithm", "budget", "best", "median", "mean", "worst"]
        rows = []
        for (number, n), by_algorithm in cells.items():
            for name, runs in by_algorithm.items():
                for budget in fixed_budgets(by_algorithm) + [None]:
                    values = fixed_budget(runs, budget)
                    rows.append([label[number], n, name, "end" if budget is None else budget] +
                                (list(values) if values else [None] * 4))
        _csv(os.path.join(out, "tables", "fixed_budget.csv"), header,
             [r[:4] + ["" if v is None else repr(float(v)) for v in r[4:]] for r in rows])
        body = ("<p>The best error of the runs within a thousandth, a hundredth and a tenth of the budget (the "
                "largest budget of the cell's runs) and at each run's end: the best, median, mean and worst over "
                "the runs. n/a: a run ended before that budget. "
                'Lower is better. <a href="tables/fixed_budget.csv">fixed_budget.csv</a></p>\n')
        body += _table(header, [r[:4] + [_number(v) for v in r[4:]] for r in rows])
        sections.append(("budget", "Fixed budgets", body))

        # Statistics.
        header = ["objective", "n", "A", "B", "p", "p (Holm)", "A12", "better", "equal at or below"]
        rows = [[label[c[0]], c[1], a, b, p, ph, effect, winner or "none", f"{floor:g}" if floor else "-"]
                for c, a, b, p, ph, effect, winner, floor in comparisons(cells)]
        _csv(os.path.join(out, "tables", "statistics.csv"), header,
             [r[:4] + [repr(float(v)) for v in r[4:7]] + r[7:] for r in rows])
        body = ("<p>For every pair of algorithms on every objective and dimension, a two-sided Mann-Whitney U test "
                "of their final errors, its p-values corrected with Holm's method over the whole table. A12 is the "
                "probability that a run of A ends with a smaller error than a run of B (ties count half): 0.5 is "
                f"no difference, 1 is A always better. An algorithm is named better when the corrected p is below "
                f"{SIGNIFICANCE:g}; when every final error of both is the same there is no winner (p = 1). "
                "With few runs per cell, the correction over many cells can leave no winner even where A12 is 1: "
                "more repetitions give the test its power. "
                '<a href="tables/statistics.csv">statistics.csv</a></p>\n')
        body += (_table(header, [r[:4] + [_number(v) for v in r[4:7]] + r[7:] for r in rows]) if rows else
                 "<p>One algorithm only: nothing to compare.</p>\n")
        header = ["objective", "n", "A", "B", "target", "p", "p (Holm)", "A12", "faster"]
        rows = [[label[c[0]], c[1], a, b, f"{target:g}", p, ph, effect, winner or "none"]
                for c, a, b, target, p, ph, effect, winner in runtime_comparisons(cells)]
        _csv(os.path.join(out, "tables", "runtimes.csv"), header,
             [r[:5] + [repr(float(v)) for v in r[5:8]] + [r[8]] for r in rows])
        if rows:
            body += ("<h3>Runtimes to a target</h3>\n<p>Final errors cannot tell apart two algorithms that both reach "
                     "the optimum; how soon they reach a target can. For every pair, cell and target of "
                     f"{', '.join(f'{t:g}' for t in ERT_TARGETS)} that a run of either reached (and that is not "
                     "below either's stopping target), a two-sided Mann-Whitney U test of the evaluations each run "
                     "took to reach it; a run that never reached it ranks after every run that did. Holm's "
                     "correction over the whole table; A12 is the probability that a run of A gets there sooner. "
                     '<a href="tables/runtimes.csv">runtimes.csv</a></p>\n')
            body += _table(header, [r[:5] + [_number(v) for v in r[5:8]] + [r[8]] for r in rows])
        sections.append(("statistics", "Statistics", body))

    nav = "".join(f'<a href="#{anchor}">{title}</a>' for anchor, title, _ in sections)
    page = ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>tolvex report: {html.escape(', '.join(algorithms))}</title>\n<style>{STYLE}</style>\n"
            "</head>\n<body>\n"
            f"<h1>tolvex report: {html.escape(' vs '.join(algorithms))}</h1>\n<nav>{nav}</nav>\n")
    for anchor, title, body in sections:
        page += f'<h2 id="{anchor}">{title}</h2>\n{body}'
    page += "</body>\n</html>\n"
    with open(os.path.join(out, "index.html"), "w", encoding="utf-8", newline="") as f:
        f.write(page)


def progress_bar(what, done, total, stream=sys.stderr):
    """A one-line progress bar on a terminal; nothing otherwise."""
    if not stream.isatty():
        return
    filled = 30 * done // max(total, 1)
    stream.write(f"\r{what}: [{'#' * filled}{' ' * (30 - filled)}] {done}/{total}")
    if done == total:
        stream.write("\r" + " " * 70 + "\r")
    stream.flush()
