"""tolvex report: run records turned into a static HTML report.

    tolvex.report(["de.jsonl", "my-es.jsonl"], "report")

writes report/index.html with its figures (SVG) and tables (CSV): a summary
of what was run and how the page was made, the median error against
evaluations, ECDFs of runtime over a fixed set of targets, the expected
running time, fixed budgets, the comparisons of pairs cell by cell, the
suite-level statistics and the tables for papers, one function per section.
Everything is computed from the records alone, and the same records and
command always give the same bytes (no dates, fixed SVG ids, everything
sorted), so a report can be diffed and kept in version control.

The numbers themselves, and their definitions, are in tolvex.measures.
"""
import csv
import html
import io
import math
import os
import shutil
import sys
import warnings

import numpy as np

from . import campaign
from ._native import native
from .objectives import get, suite
# The numbers, also reachable from here for the report's callers and tests.
from .measures import (BOOTSTRAP_SEED, BUDGET_FRACTIONS, CHECKPOINTS, ECDF_TARGETS, ERT_TARGETS,  # noqa: F401
                       Run, evaluation_grid, a12, cell_rng, comparable_floor, comparisons, ecdf, ert, ert_interval, fixed_budget,
                       fixed_budgets, hitting_times, holm, mann_whitney, mean_of, median_of, runtime_comparisons,
                       targets_at_or_above, tie_level, EQUAL_BELOW)
from .statistics import SIGNIFICANCE

FLOOR = 1e-10  # errors below it (0 among them) are drawn at it
CEILING = 1e250  # errors above it (a NaN point's, the largest double) are drawn at it
# Okabe and Ito's palette, distinguishable with every common colour-vision
# deficiency; line styles and markers tell algorithms apart in grey too.
COLOURS = ("#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000", "#F0E442")
STYLES = ("-", "--", "-.", ":")
MARKERS = ("o", "s", "^", "D", "v", "P", "X", "*")


class ReportError(Exception):
    """A record set that cannot be reported: the message names the file and
    line."""


# ---- reading -------------------------------------------------------------

def _record_lines(path):
    """The line number of each record of a file (the reader skips blank lines)."""
    with open(path, "rb") as f:
        return [number for number, line in enumerate(f, start=1) if line.strip()]


REFERENCE_MARK = " (reference)"


class Records:
    """What a report reads from its files: the runs of each cell, {(objective,
    dimension): {algorithm: [runs by repetition]}}; the cells each of the
    user's algorithms planned, {(objective, dimension): {algorithm:
    repetitions}}; the failed runs; the records' version and math; each
    reference algorithm's optimiser ("de"); and each file's SHA-256."""

    def __init__(self):
        self.cells, self.planned, self.failed, self.reference_optimiser, self.hashes = {}, {}, [], {}, {}
        self.version = self.math = None


def read(paths, progress=None, references=(), equal_below=0.0):
    """The Records of the record files. The runs of the files `references`
    (the reference archive's) are named with REFERENCE_MARK and kept only in
    the cells the other files have. Errors at or below `equal_below` count
    as it. ReportError names the file and line of anything that cannot be
    read or compared."""
    import hashlib

    out, first, seen = Records(), None, {}
    cells = {}
    references = {os.fspath(p) for p in references}
    paths = [os.fspath(p) for p in paths] + sorted(references)
    for k, path in enumerate(paths):
        path = os.fspath(path)
        try:
            with open(path, "rb") as f:
                if f.readline().startswith(b"# tolvex run log"):
                    # A log holds checkpoints, not whole runs.
                    raise ReportError(f"{path} is a CSV log: a report reads the record files "
                                      "(tolvex run --records) of the runs")
                f.seek(0)
                digest = hashlib.sha256()
                for block in iter(lambda: f.read(1 << 20), b""):
                    digest.update(block)
                out.hashes[path] = digest.hexdigest()
        except OSError:
            pass  # the reader below says why the file cannot be read
        try:
            records = campaign.read_records(path)
        except ValueError as error:
            raise ReportError(str(error)) from None
        lines = _record_lines(path)
        reference = path in references
        for record, line in zip(records, lines):
            where = f"{path}, line {line}"
            if first is None:
                first = (record.version, record.math, where)
            elif (record.version, record.math) != first[:2]:
                raise ReportError(f"{where}: tolvex {record.version}, math {record.math}; {first[2]}: tolvex "
                                  f"{first[0]}, math {first[1]} (a report compares runs of one library version "
                                  "and math mode)")
            run = Run(record, campaign.algorithm_name(record) + (REFERENCE_MARK if reference else ""), path,
                      line, equal_below)
            if reference:
                out.reference_optimiser[run.algorithm] = record.settings.optimiser
            else:
                plan = record.plan
                for objective in plan.objectives:
                    for n in plan.dimensions:
                        out.planned.setdefault((get(objective).number, n), {})[run.algorithm] = plan.repetitions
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
    if references:  # the archive's runs where the user's are, and nowhere else
        own = {key for key, by in cells.items() if any(not a.endswith(REFERENCE_MARK) for a in by)}
        cells = {key: by for key, by in cells.items() if key in own}
    # Sorted throughout, so that the order of the files changes nothing.
    for by_algorithm in cells.values():
        for runs in by_algorithm.values():
            runs.sort(key=lambda r: r.repetition)
    out.cells = {key: dict(sorted(by_algorithm.items())) for key, by_algorithm in sorted(cells.items())}
    out.planned = {key: dict(sorted(by.items())) for key, by in sorted(out.planned.items())}
    out.failed = sorted((run for run in seen.values() if run.record.failure is not None),
                        key=lambda r: (r.algorithm, r.objective, r.dimension, r.repetition))
    out.version, out.math = first[:2]
    return out


# ---- the figures ---------------------------------------------------------

# Each of COLOURS with a line style: the user's k-th algorithm (in name
# order) takes colour k % 8 and line style (k % 4 + k // 8) % 4, so 32
# algorithms have 32 distinct styles and none depends on the references
# beside them. A light colour (the yellow) is drawn heavier and
# never dotted (a long dash of its own instead): on white a thin yellow
# dotted line is hardly seen.
LIGHT = ("#F0E442",)
REFERENCE_COLOURS = ("#4D4D4D", "#8C510A", "#01665E", "#762A83", "#B2182B", "#2166AC")


def algorithm_styles(algorithms, reference_optimiser=None):
    """{name: matplotlib style} of every algorithm of a report. The user's
    take the styles of their order among the user's own; a reference (the
    archive's runs) takes its own, from its optimiser's place in the archive,
    dash-dot-dotted and finer than any of the user's."""
    from .reference import OPTIMISERS

    styles, own = {}, [a for a in algorithms if not a.endswith(REFERENCE_MARK)]
    for k, name in enumerate(own):
        colour = COLOURS[k % len(COLOURS)]
        line = STYLES[(k % len(STYLES) + k // len(COLOURS)) % len(STYLES)]
        light = colour in LIGHT
        styles[name] = dict(color=colour, linestyle=(0, (8, 3)) if light and line == ":" else line,
                            linewidth=2.4 if light else 1.6, marker=MARKERS[k % len(MARKERS)])
    for name in algorithms:
        if name in styles:
            continue
        optimiser = (reference_optimiser or {}).get(name)
        place = OPTIMISERS.index(optimiser) if optimiser in OPTIMISERS else len(styles)
        styles[name] = dict(color=REFERENCE_COLOURS[place % len(REFERENCE_COLOURS)],
                            linestyle=(0, (6, 2, 1, 2, 1, 2)), linewidth=1.3, marker="x")
    return styles


def _line(style):
    """A style without its marker, for lines drawn without points."""
    return {k: v for k, v in style.items() if k != "marker"}


def _log_axes(axes, *which):
    """Log scales whose ticks read 1e-08, 1e+03: in the text's own size, not
    as 10 with an exponent at 70 % of it."""
    from matplotlib import ticker

    for axis in which:
        getattr(axes, f"set_{axis}scale")("log")
        getattr(axes, f"{axis}axis").set_major_formatter(ticker.FuncFormatter(lambda v, _: f"{v:.0e}"))
        # (Within less than a decade, the minor ticks are labelled too.)
        getattr(axes, f"{axis}axis").set_minor_formatter(ticker.LogFormatter(labelOnlyBase=False,
                                                                             minor_thresholds=(1, 0.4)))


def _figure(plt, width=6.4, height=4.0):
    figure, axes = plt.subplots(figsize=(width, height), layout="constrained")
    axes.grid(True, which="major", color="#dddddd", linewidth=0.6)
    return figure, axes


def _save(figure, path, plt):
    figure.savefig(path, format="svg", metadata={"Date": None, "Creator": "tolvex report"})
    plt.close(figure)


def convergence_panel(axes, cell_runs, styles, scale=1, legend=True):
    """One cell's convergence: each algorithm's median best error and its
    interquartile band against evaluations (over `scale`: n for evaluations
    / n)."""
    drawn = []
    # Drawn down to the tie level, where every error below it is.
    floor = max([FLOOR] + [r.equal_below for runs in cell_runs.values() for r in runs])
    for name in cell_runs:
        runs = cell_runs[name]
        grid = evaluation_grid(max(r.evaluations for r in runs))
        values = np.clip(np.array([r.best_at(np.minimum(grid, r.evaluations)) for r in runs]), floor, CEILING)
        # A record may know no error before its trace's first point: those
        # evaluations are left out (and undrawn where no run knows one).
        known = ~np.isnan(values).all(axis=0)
        grid, values = grid[known], values[:, known]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            low, median, high = np.nanpercentile(values, [25, 50, 75], axis=0)
        drawn.append(values[~np.isnan(values)])
        axes.fill_between(grid / scale, low, high, color=styles[name]["color"], alpha=0.18, linewidth=0)
        axes.plot(grid / scale, median, label=f"{_drawn(name)} ({len(runs)} runs)", **_line(styles[name]))
    bottom, top, floor_reached = convergence_limits(drawn, floor)
    if floor_reached:
        axes.axhline(floor, color="#888888", linewidth=0.8, linestyle=":")
    axes.set_ylim(bottom, top)
    _log_axes(axes, "x", "y")
    if legend:
        axes.legend(loc="best", frameon=False)


def convergence_figure(plt, cell_runs, styles, title, path, scale=1):
    figure, axes = _figure(plt)
    convergence_panel(axes, cell_runs, styles, scale)
    axes.set_xlabel("evaluations" if scale == 1 else "evaluations / n")
    axes.set_ylabel("best error f(x) - f(x*)")
    axes.set_title(title)
    _save(figure, path, plt)


def ecdf_panel(axes, by_algorithm, styles, scale=1, legend=True):
    """The ECDF of runtime of each algorithm's runs over the targets the
    report tells apart, and each algorithm's largest budget (dotted): the
    runs' planned budget, not the evaluations they used, which a target may
    have cut short."""
    for name in by_algorithm:
        runs = by_algorithm[name]
        budget = max(r.budget for r in runs)
        grid = evaluation_grid(max(r.evaluations for r in runs))
        axes.step(grid / scale, ecdf(runs, grid, targets_at_or_above(ECDF_TARGETS, runs)), where="post",
                  label=f"{_drawn(name)} ({len(runs)} runs)", **_line(styles[name]))
        axes.axvline(budget / scale, color=styles[name]["color"], linewidth=1, linestyle=(0, (1, 3)))
    _log_axes(axes, "x")
    axes.set_ylim(-0.02, 1.02)
    if legend:
        axes.legend(loc="upper left", frameon=False)


def ecdf_figure(plt, by_algorithm, styles, title, path, scale=1):
    figure, axes = _figure(plt)
    ecdf_panel(axes, by_algorithm, styles, scale)
    axes.set_xlabel(("evaluations" if scale == 1 else "evaluations / n") + " (dotted: each algorithm's largest budget)")
    axes.set_ylabel("fraction of (run, target) pairs reached")
    axes.set_title(title)
    _save(figure, path, plt)


def grid_figure(plt, cells, styles, label, panel, xlabel, ylabel, path, per_dimension=False):
    """Small multiples: one small panel per cell, objectives down and
    dimensions across, drawn by panel(axes, by_algorithm, styles, scale,
    legend), with one legend for all."""
    objectives = sorted({number for number, _ in cells})
    dimensions = sorted({n for _, n in cells})
    figure, grid = plt.subplots(len(objectives), len(dimensions), squeeze=False, layout="constrained",
                                figsize=(max(3.2 * len(dimensions), 6.4), 2.3 * len(objectives) + 0.8))
    for r, number in enumerate(objectives):
        for c, n in enumerate(dimensions):
            axes = grid[r][c]
            by_algorithm = cells.get((number, n))
            if by_algorithm is None:
                axes.axis("off")
                continue
            panel(axes, by_algorithm, styles, n if per_dimension else 1, legend=False)
            axes.grid(True, which="major", color="#dddddd", linewidth=0.6)
            axes.set_title(f"{label[number]}, n = {n}", fontsize=10)
            axes.tick_params(which="both", labelsize=9)
    handles = {}
    for row in grid:
        for axes in row:
            for handle, name in zip(*axes.get_legend_handles_labels()):
                handles.setdefault(name.rsplit(" (", 1)[0], handle)  # without " (k runs)"
    # (In the first panel: matplotlib 3.6 lays out no legend outside the axes.)
    grid[0][0].legend(list(handles.values()), list(handles), loc="best", frameon=False, fontsize=9)
    figure.supxlabel(xlabel, fontsize=10)
    figure.supylabel(ylabel, fontsize=10)
    _save(figure, path, plt)


def convergence_limits(drawn, floor=FLOOR):
    """The y range of a convergence panel, fitted to the values drawn (each
    algorithm's runs, clipped to [floor, CEILING]): a third of a decade of
    margin on a log axis, at least a decade in all; and whether the floor is
    reached (then its line is drawn)."""
    low = min(float(np.min(v)) for v in drawn if np.size(v))
    high = max(float(np.max(v)) for v in drawn if np.size(v))
    bottom, top = math.log10(low) - 1 / 3, math.log10(high) + 1 / 3
    if top - bottom < 1:
        middle = (top + bottom) / 2
        bottom, top = middle - 0.5, middle + 0.5
    return 10.0 ** bottom, 10.0 ** top, low <= floor


# ---- the suite-level comparison ------------------------------------------

def _clamps(cells, algorithms, problems):
    """The clamp a test over all the algorithms used on these problems: each
    cell's errors at or below the largest target that stopped one of its
    runs count as that target. "none", or each target with the algorithm
    whose target it is and on how many of the problems."""
    used = {}
    for cell in problems:
        floor = comparable_floor(*(cells[cell][name] for name in algorithms))
        if floor > 0:
            owners = [name for name in algorithms if comparable_floor(cells[cell][name]) == floor]
            used.setdefault((floor, ", ".join(owners)), []).append(cell)
    if not used:
        return "none"
    return "; ".join(f"{floor:g} ({owners}'s target) on {len(where)} of {len(problems)}"
                     for (floor, owners), where in sorted(used.items()))


# A legend as wide as a 200-byte name leaves no room for the axes: a figure
# shows a longer name's first characters and an ellipsis (the tables keep it whole).
DRAWN_NAME = 48


def _drawn(name, limit=DRAWN_NAME):
    """A name as figure text: matplotlib reads a pair of $ as mathematics
    ("cost $5 or $6" would lose its dollars, "$\\foo$" end the report), so
    each is escaped and drawn as itself, cut to `limit` characters."""
    if len(name) > limit:
        name = name[:limit - 1] + "…"
    return name.replace("$", r"\$")


def problem_table(cells, algorithms, dimension=None, statistic="mean"):
    """The problems (objective, n) on which every one of `algorithms` has runs
    (at dimension `dimension`, or at every one for None), and each
    algorithm's mean (or median) final error on each, with errors at or
    below the largest stopping target of the cell counted as that target."""
    problems, rows = [], []
    for (number, n), by_algorithm in cells.items():
        if (dimension is not None and n != dimension) or any(name not in by_algorithm for name in algorithms):
            continue
        floor = comparable_floor(*(by_algorithm[name] for name in algorithms))
        row = []
        for name in algorithms:
            values = np.maximum([r.final for r in by_algorithm[name]], floor)
            row.append(mean_of(values) if statistic == "mean" else median_of(values))
        problems.append((number, n))
        rows.append(row)
    return problems, np.array(rows, dtype=np.float64).reshape(len(rows), len(algorithms))


def cd_figure(plt, names, average_ranks, cd, groups, title, path, colours=None):
    """A critical-difference diagram: the rank axis (1, best, on the left),
    each algorithm at its average rank (in `colours`, its colour in the
    report), the critical difference as a bar, and a thick line under each
    group of algorithms that are not significantly different. Drawn at the
    width the report shows it (520 px), so that its text is 10 px or more."""
    k = len(names)
    colours = colours or [COLOURS[i % len(COLOURS)] for i in range(k)]
    order = sorted(range(k), key=lambda i: (average_ranks[i], names[i]))
    height = 1.7 + 0.32 * ((k + 1) // 2) + 0.2 * len(groups)
    figure, axes = plt.subplots(figsize=(5.4, height), layout="constrained")
    axes.set_xlim(0.5, k + 0.5)
    axes.set_ylim(-(len(groups) * 0.2 + 0.4 + 0.3 * ((k + 1) // 2)), 0.8)
    axes.axis("off")
    axes.plot([1, k], [0, 0], color="black", linewidth=1)
    for r in range(1, k + 1):
        axes.plot([r, r], [0, 0.08], color="black", linewidth=1)
        axes.text(r, 0.14, str(r), ha="center", va="bottom", fontsize=10)
    axes.plot([1, 1 + cd], [0.55, 0.55], color="black", linewidth=2)
    axes.text(1 + cd / 2, 0.6, f"CD = {cd:.2f}", ha="center", va="bottom", fontsize=10)
    for place, i in enumerate(order):
        left = place < (k + 1) // 2
        depth = -0.35 - 0.3 * (place if left else k - 1 - place) - 0.2 * len(groups)
        x = average_ranks[i]
        end = 0.6 if left else k + 0.4
        axes.plot([x, x, end], [0, depth, depth], color=colours[i], linewidth=1.2)
        # (Names on both sides of a 520 px diagram: at most 20 characters each.)
        axes.text(end + (-0.05 if left else 0.05), depth, f"{_drawn(names[i], 20)} ({x:.2f})", ha="right" if left else "left",
                  va="center", fontsize=10)
    for g, members in enumerate(groups):
        low, high = min(average_ranks[i] for i in members), max(average_ranks[i] for i in members)
        y = -0.12 - 0.2 * g
        axes.plot([low - 0.03, high + 0.03], [y, y], color="black", linewidth=3, solid_capstyle="butt")
    axes.set_title(title)
    _save(figure, path, plt)


def suite_section(cells, algorithms, dimensions, label, out, plt, colours=None, control=None):
    """The suite-level comparison as HTML (and its tables and figures): ranks
    per problem, the Friedman and Iman-Davenport tests, post-hoc comparisons
    against a control (`control`, or else the best-ranked algorithm), all
    pairs with Shaffer's static procedure, critical-difference diagrams and
    Wilcoxon signed-rank tests per pair, per dimension and over every
    problem."""
    from . import statistics

    k = len(algorithms)
    if k < 2:
        return "<p>One algorithm only: nothing to rank.</p>\n"
    against = "the control, " + control if control is not None else "the best-ranked one"
    body = ("<p>Each objective and dimension is a problem; on each, the algorithms are ranked by their mean final "
            "error (1 is best; ties share their average rank), and by their median in the second column of ranks. "
            "For the ranks and the tests over all algorithms, errors at or below the largest target that stopped a "
            "run of the cell count as that target (the last column names it). The "
            "Friedman test asks whether the average ranks differ more than chance would make them (its statistic "
            "corrected for ties, as R's friedman.test), with Iman and Davenport's F, which is less conservative; "
            "where every problem ranks the algorithms alike, F is infinite and its p-value is the exact chance of "
            "that: (k! / prod t!)^(1 - N), t the sizes of the groups of ties within a problem. "
            f"The post-hoc tests compare every algorithm with {html.escape(against)}, "
            "z = (R_i - R_c) / sqrt(k (k + 1) / (6 N)), with Holm's and Finner's adjusted "
            "p-values; every pair is tested with the same z and Shaffer's static procedure, which Garcia and "
            "Herrera (2008) recommend over Nemenyi's for all pairs; "
            "the critical-difference diagram joins the algorithms whose average ranks lie within "
            "Nemenyi's critical difference (alpha = 0.05) of each other. Wilcoxon's signed-rank test compares "
            "each pair over the problems both ran, on their mean final errors, clamped at the larger of the two "
            "algorithms' own targets only (equal means ranked with the others, their "
            "ranks split evenly between the two sums and one left out when their number is odd, as Demsar does; "
            "exact with no equal means and at most 50 problems, else the normal approximation), "
            "with Holm's correction over the pairs; "
            "wins, ties and losses count the problems where A's mean is smaller, equal or larger (Demsar 2006; "
            f"Garcia and Herrera 2008). A p-value below {statistics.SMALLEST_P:g} is printed as that bound.</p>\n")
    # A rank taken from fewer runs than the others' is named beside the
    # table, once per algorithm.
    fewer = {}
    for (number, n), by_algorithm in cells.items():
        if all(name in by_algorithm for name in algorithms):
            most = max(len(by_algorithm[name]) for name in algorithms)
            for name in algorithms:
                if len(by_algorithm[name]) < most:
                    fewer.setdefault(name, []).append((len(by_algorithm[name]), most))
    if fewer:
        body += ("<p>Ranked on fewer runs than the others: " + html.escape("; ".join(
            f"{name} on {len(counts)} problem(s), with as few as {min(counts)[0]} of {min(counts)[1]} runs"
            for name, counts in fewer.items())) +
                 ". Those means, and so those ranks, rest on fewer runs.</p>\n")
    rank_rows, post_rows, all_rows, pair_rows, figures = [], [], [], [], []
    scopes = [(f"n = {n}", n) for n in dimensions] + ([("all", None)] if len(dimensions) > 1 else [])
    for scope, dimension in scopes:
        problems, means = problem_table(cells, algorithms, dimension)
        _, medians = problem_table(cells, algorithms, dimension, "median")
        n_problems = len(problems)
        if n_problems < 2:
            continue
        mean_ranks = statistics.ranks(means).mean(axis=0)
        median_ranks = statistics.ranks(medians).mean(axis=0)
        test = statistics.friedman(statistics.ranks(means))
        rank_rows.append([scope, n_problems] + [f"{r:.2f} / {m:.2f}" for r, m in zip(mean_ranks, median_ranks)] +
                         [_number(test.chi2), statistics.p_text(test.p_chi2, test.log10_p_chi2), _number(test.f),
                          statistics.p_text(test.p_f, test.log10_p_f) +
                          (" (exact: every problem ranks them alike)" if test.exact else ""),
                          _clamps(cells, algorithms, problems)])
        chosen = algorithms.index(control) if control in algorithms else int(np.argmin(mean_ranks))
        z, p, log_p = statistics.rank_z(mean_ranks, n_problems, chosen)
        others = [i for i in range(k) if i != chosen]
        p_holm = statistics.holm([p[i] for i in others])
        p_finner = statistics.finner([p[i] for i in others])
        post_rows.append([scope, algorithms[chosen], _number(mean_ranks[chosen]),
                          "control" if control in algorithms else "best", "", "", ""])
        for j, i in enumerate(others):
            post_rows.append([scope, algorithms[i], _number(mean_ranks[i]), _number(z[i]),
                              statistics.p_text(p[i], log_p[i]), statistics.p_text(p_holm[j]),
                              statistics.p_text(p_finner[j])])
        pairs = statistics.pairwise_z(mean_ranks, n_problems)
        for (i, j, z_ij, p_ij), adjusted in zip(pairs, statistics.shaffer([q[3] for q in pairs], k)):
            all_rows.append([scope, algorithms[i], algorithms[j], _number(z_ij), statistics.p_text(p_ij),
                             statistics.p_text(adjusted),
                             (algorithms[i] if z_ij < 0 else algorithms[j]) if adjusted < SIGNIFICANCE else "none"])
        cd = statistics.critical_difference(k, n_problems)
        name = f"cd_{'all' if dimension is None else f'n{dimension}'}.svg"
        cd_figure(plt, algorithms, mean_ranks.tolist(), cd, statistics.cd_groups(mean_ranks.tolist(), cd),
                  f"{scope}: average ranks over {n_problems} problems", os.path.join(out, "figures", name),
                  [colours[a] for a in algorithms] if colours else None)
        figures.append(f'<figure><img src="figures/{name}" alt="critical-difference diagram, {scope}">'
                       f"<figcaption>{scope}: average ranks by mean final error over {n_problems} objectives; "
                       f"algorithms joined by a thick line do not differ significantly (Nemenyi, CD = {cd:.2f})."
                       "</figcaption></figure>\n")
        # Each pair on the problems both ran, its errors clamped at the larger
        # of its own two targets only: no third algorithm changes its numbers.
        pairs, p_pairs, counts = [], [], []
        for a in range(k):
            for b in range(a + 1, k):
                _, pair_means = problem_table(cells, [algorithms[a], algorithms[b]], dimension)
                if len(pair_means) < 1:
                    continue
                pairs.append((a, b))
                p_pairs.append(statistics.wilcoxon(pair_means[:, 0], pair_means[:, 1]))
                counts.append(statistics.win_tie_loss(pair_means[:, 0], pair_means[:, 1]))
        for (a, b), p_value, corrected, (wins, ties, losses) in zip(pairs, p_pairs, statistics.holm(p_pairs), counts):
            pair_rows.append([scope, algorithms[a], algorithms[b], f"{wins}/{ties}/{losses}",
                              statistics.p_text(p_value), statistics.p_text(corrected)])
    if not rank_rows:
        return "<p>Fewer than two problems that every algorithm ran: nothing to rank.</p>\n"
    header = ["problems", "N"] + [f"{name} (mean / median rank)" for name in algorithms] + \
        ["Friedman chi2", "p", "Iman-Davenport F", "p", "errors clamped at"]
    _csv(os.path.join(out, "tables", "ranks.csv"), header, rank_rows, tie_level(cells))
    body += _table(header, rank_rows)
    header = ["problems", "algorithm", "average rank", "z", "p", "p (Holm)", "p (Finner)"]
    _csv(os.path.join(out, "tables", "post_hoc.csv"), header, post_rows, tie_level(cells))
    body += (f"<h3>Against {html.escape(against)}</h3>\n" + _table(header, post_rows) + "".join(figures))
    header = ["problems", "A", "B", "z", "p", "p (Shaffer)", "better"]
    _csv(os.path.join(out, "tables", "all_pairs.csv"), header, all_rows, tie_level(cells))
    body += "<h3>All pairs (Shaffer's static procedure)</h3>\n" + _table(header, all_rows)
    header = ["problems", "A", "B", "wins/ties/losses of A", "p (Wilcoxon)", "p (Holm)"]
    _csv(os.path.join(out, "tables", "wilcoxon.csv"), header, pair_rows, tie_level(cells))
    body += "<h3>Pairs over the problems</h3>\n" + _table(header, pair_rows)
    body += ('<p><a href="tables/ranks.csv">ranks.csv</a> <a href="tables/post_hoc.csv">post_hoc.csv</a> '
             '<a href="tables/all_pairs.csv">all_pairs.csv</a> <a href="tables/wilcoxon.csv">wilcoxon.csv</a></p>\n')
    return body


def _bold_best(values, texts, smaller=True):
    """The cells of a row with its best value(s) in bold (HTML)."""
    finite = [v for v in values if v is not None and math.isfinite(v)]
    if not finite:
        return [html.escape(t) for t in texts]
    best = min(finite) if smaller else max(finite)
    return [f"<b>{html.escape(t)}</b>" if v == best else html.escape(t) for v, t in zip(values, texts)]


def _html_table(header, rows):
    """A table whose cells are HTML already (escaped where they hold text)."""
    head = "".join(f"<th>{html.escape(h)}</th>" for h in header)
    body = "".join("<tr>" + "".join(f"<td>{c}</td>" for c in row) + "</tr>\n" for row in rows)
    return f"<table><thead><tr>{head}</tr></thead>\n<tbody>\n{body}</tbody></table>\n"


def fixed_target_section(cells, algorithms, dimensions, label, out):
    """ERT ratios against the best algorithm per cell and target, and the area
    under each algorithm's ECDF per dimension, as HTML (and CSV)."""
    from . import statistics

    body = ("<h3>ERT against the best</h3>\n<p>Each algorithm's ERT over the smallest ERT of the cell for that "
            "target (1: the best, in bold; inf: it never reached the target), for the targets some algorithm "
            "reached; n/a where the target lies below the algorithm's own stopping target, as in the ERT table "
            "(its runs stopped before they could reach it). "
            '<a href="tables/ert_ratios.csv">ert_ratios.csv</a></p>\n')
    header = ["objective", "n", "target"] + algorithms
    csv_rows, html_rows = [], []
    for (number, n), by_algorithm in cells.items():
        names = [a for a in algorithms if a in by_algorithm]
        for target in targets_at_or_above(ERT_TARGETS, [r for runs in by_algorithm.values() for r in runs]):
            reachable = [a for a in names if target >= comparable_floor(by_algorithm[a])]
            values = {a: ert(by_algorithm[a], target)[0] for a in reachable}
            best = min(values.values(), default=math.inf)
            if not math.isfinite(best):
                continue
            ratios = [values[a] / best if a in values else None for a in algorithms]
            absent = ["n/a" if a in by_algorithm else "" for a in algorithms]
            csv_rows.append([label[number], n, f"{target:g}"] +
                            [gap if r is None else repr(float(r)) for r, gap in zip(ratios, absent)])
            html_rows.append([label[number], n, f"{target:g}"] +
                             _bold_best(ratios, [(gap or "-") if r is None else _number(r)
                                                 for r, gap in zip(ratios, absent)]))
    _csv(os.path.join(out, "tables", "ert_ratios.csv"), header, csv_rows, tie_level(cells))
    body += _html_table(header, html_rows) if html_rows else "<p>No target was reached.</p>\n"
    body += ("<h3>Area under the ECDF on a log scale</h3>\n<p>The area under each algorithm's ECDF of runtime (every "
             "objective of the dimension pooled) on a log scale of evaluations from 1 to the largest budget, over "
             "that scale's length: 1 when every run reaches every target at its first evaluation, 0 when it "
             "reaches none. Every algorithm is measured over the same targets, those of the ECDF figures; a target "
             "that an algorithm's runs stopped short of (their own target is coarser) counts as not reached. One "
             "number per algorithm and dimension; higher is better, the best in bold. "
             '<a href="tables/ecdf_area.csv">ecdf_area.csv</a></p>\n')
    header = ["n"] + algorithms
    csv_rows, html_rows, auc_csv, auc_html = [], [], [], []
    for n in dimensions:
        pooled = {a: [r for (number, m), by in cells.items() if m == n for r in by.get(a, [])] for a in algorithms}
        largest = max(r.evaluations for runs in pooled.values() for r in runs)
        targets = targets_at_or_above(ECDF_TARGETS, [r for runs in pooled.values() for r in runs])
        # One computation for the figures, the areas and the AUC.
        times = {a: hitting_times(pooled[a], targets) for a in algorithms if pooled[a]}
        areas = [statistics.ecdf_area(times[a], largest) if a in times else None for a in algorithms]
        csv_rows.append([n] + ["" if v is None else repr(v) for v in areas])
        html_rows.append([n] + _bold_best(areas, ["-" if v is None else f"{v:.3f}" for v in areas], smaller=False))
        aucs = [statistics.ecdf_auc(times[a], largest) if a in times else None for a in algorithms]
        auc_csv.append([n] + ["" if v is None else repr(v) for v in aucs])
        auc_html.append([n] + _bold_best(aucs, ["-" if v is None else f"{v:.3f}" for v in aucs], smaller=False))
    _csv(os.path.join(out, "tables", "ecdf_area.csv"), header, csv_rows, tie_level(cells))
    _csv(os.path.join(out, "tables", "auc.csv"), header, auc_csv, tie_level(cells))
    body += _html_table(header, html_rows)
    body += ("<h3>AUC, as IOHanalyzer gives it</h3>\n<p>The same ECDFs on a linear scale of evaluations, as "
             f"IOHanalyzer computes its AUC: the ECDF at {statistics.AUC_POINTS} evaluation counts evenly spaced "
             "from 1 to the largest budget, integrated by trapezoids and divided by that scale's length. It weighs "
             "late hits as much as early ones (the log-scale area above rewards early progress). Higher is better, "
             'the best in bold. <a href="tables/auc.csv">auc.csv</a></p>\n')
    return body + _html_table(header, auc_html)


def scaling_figures(plt, cells, styles, dimensions, label, out):
    """For campaigns with several dimensions: ERT / n against n for each target,
    and the median final error against n, one small panel per objective and
    the legend in a panel of its own (it covers no data). Gives the HTML of
    the figures."""
    from matplotlib import ticker

    algorithms = list(styles)
    objectives = sorted({number for number, _ in cells})
    columns = min(4, len(objectives) + 1)
    rows_of_panels = (len(objectives) + 1 + columns - 1) // columns  # one slot at least for the legend
    body = ""
    panels = [(f"ERT / n to {t:g}", f"scaling_ert_{k}.svg", t) for k, t in enumerate(ERT_TARGETS)] + \
        [("median final error", "scaling_final.svg", None)]
    for title, name, target in panels:
        figure, grid = plt.subplots(rows_of_panels, columns, figsize=(2.6 * columns, 2.2 * rows_of_panels),
                                    layout="constrained", squeeze=False)
        drawn, handles = False, {}
        for place, number in enumerate(objectives):
            axes = grid[place // columns][place % columns]
            for a in algorithms:
                points = []
                for n in dimensions:
                    runs = cells.get((number, n), {}).get(a)
                    if not runs:
                        continue
                    if target is None:
                        points.append((n, max(median_of(np.array([r.final for r in runs])), FLOOR)))
                    elif target >= comparable_floor(runs) and target in targets_at_or_above(ERT_TARGETS, runs):
                        value = ert(runs, target)[0]
                        if math.isfinite(value):
                            points.append((n, value / n))
                if points:
                    drawn = True
                    handles[a], = axes.plot(*zip(*points), markersize=4, label=_drawn(a),
                                            **dict(styles[a], linewidth=1.2))
            _log_axes(axes, "y")
            # The dimensions themselves as the x ticks, all in one size.
            axes.set_xscale("log")
            axes.xaxis.set_major_locator(ticker.FixedLocator(dimensions))
            axes.xaxis.set_major_formatter(ticker.FixedFormatter([str(n) for n in dimensions]))
            axes.xaxis.set_minor_locator(ticker.NullLocator())
            axes.set_title(label[number], fontsize=10)
            axes.grid(True, which="major", color="#dddddd", linewidth=0.6)
            axes.tick_params(labelsize=8)
        for place in range(len(objectives), rows_of_panels * columns):
            grid[place // columns][place % columns].axis("off")
        if not drawn:
            plt.close(figure)
            continue
        free = grid[len(objectives) // columns][len(objectives) % columns]
        free.legend(list(handles.values()), [_drawn(a) for a in handles], loc="center", frameon=False, fontsize=8)
        figure.suptitle(f"{title} against n", fontsize=11)
        _save(figure, os.path.join(out, "figures", name), plt)
        body += (f'<figure class="wide"><img src="figures/{name}" alt="{title} against n"><figcaption>{title} '
                 "against the dimension n, one panel per objective (log-log; a missing point: no run reached "
                 "the target)." + (" Flat is linear scaling." if target is not None else "") +
                 "</figcaption></figure>\n")
    return body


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


def _csv(path, header, rows, level):
    """A table as CSV, each row ending with the tie level it was computed
    with (the "equal below" column: errors at or below it counted as it)."""
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(list(header) + ["equal below"])
    writer.writerows([list(row) + [f"{level:g}"] for row in rows])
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
figure.wide { width: 100%; }
figure img { width: 100%; border: 1px solid #eee; }
figcaption { font-size: 0.85em; color: #333; }
.note { background: #fff6dd; border-left: 4px solid #E69F00; padding: 0.5em 1em; }
nav a { margin-right: 1em; }
"""




def report(paths, out, progress=None, baseline=None, checkpoints=CHECKPOINTS, per_dimension=False, reference=(),
           rank_reference=None, archive=None, equal_below=EQUAL_BELOW, command=None):
    """Writes the report of the record files `paths` into the new folder
    `out`: index.html, figures/*.svg and tables/*.csv (and the tables for
    papers as .md, .tex and .csv). `baseline`: the algorithm the results
    table marks the others against (+, =, -), and the control of the
    post-hoc tests; `checkpoints`: the fractions of the budget of the
    checkpoint table; `per_dimension`: evaluations / n on the x axes;
    `reference`: optimisers of the reference archive ("de", "cmaes", ...)
    whose runs join every figure and table, named "DE (reference)", where
    the records have runs; `rank_reference`: rank them with the others in
    the suite-level comparison (None: only when the records hold one
    algorithm, which has nothing else to be ranked with); `archive`: the
    archive's folder (default: the package's); `equal_below`: errors at or
    below it are one tie class, counted as it everywhere (0: off);
    `command`: the command line the page says it was made by.
    ReportError names the file and line of a record set that cannot be
    reported, or an unknown baseline; OSError when the folder exists and is
    not empty, or cannot be written."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    out = os.fspath(out)
    if os.path.exists(out) and (not os.path.isdir(out) or os.listdir(out)):
        raise OSError(f"{out}: the report goes into a new or empty folder")
    equal_below = float(equal_below)
    if not (math.isfinite(equal_below) and 0 <= equal_below < 1e300):
        raise ReportError(f"--equal-below {equal_below:g}: an error level of 0 (off) or more, and finite")
    paths = [os.fspath(p) for p in paths]
    from . import reference as archive_module

    try:
        references = archive_module.files_of(reference, archive or archive_module.FOLDER) if reference else []
    except archive_module.ArchiveError as error:
        raise ReportError(f"--reference: {error}") from None
    records = read(paths, progress, references, equal_below)
    known = sorted({name for by_algorithm in records.cells.values() for name in by_algorithm})
    if baseline is not None and baseline not in known:
        raise ReportError(f"--baseline {baseline}: not an algorithm of these records ({', '.join(known)})")
    checkpoints = tuple(float(f) for f in checkpoints)
    if not checkpoints or not all(0 < f <= 1 for f in checkpoints):
        raise ReportError(f"--checkpoints: fractions of the budget above 0 and at most 1, not {checkpoints}")
    if rank_reference is None:
        rank_reference = len([a for a in known if not a.endswith(REFERENCE_MARK)]) == 1
    options = Options(baseline, checkpoints, per_dimension, rank_reference, equal_below, command)
    # Made beside the folder and renamed into place: a failure leaves no
    # half-written report.
    final, out = out, f"{out.rstrip(os.sep)}.partial-{os.getpid()}"
    shutil.rmtree(out, ignore_errors=True)
    try:
        _write(records, options, paths, out, progress, plt, matplotlib)
        os.replace(out, final)
    finally:
        shutil.rmtree(out, ignore_errors=True)
    return os.path.join(final, "index.html")


class Options:
    """The choices a report is made with (see report())."""

    def __init__(self, baseline, checkpoints, per_dimension, rank_reference, equal_below, command):
        self.baseline, self.checkpoints, self.per_dimension = baseline, checkpoints, per_dimension
        self.rank_reference, self.equal_below, self.command = rank_reference, equal_below, command


class Page:
    """One report as its sections read it: the records, the options, the
    algorithms and their styles, the dimensions, the objectives' labels and
    the folder being written."""

    def __init__(self, records, options, paths, out, plt, tick):
        self.records, self.options, self.paths, self.out, self.plt, self.tick = records, options, paths, out, plt, tick
        self.cells = records.cells
        self.algorithms = sorted({name for by_algorithm in self.cells.values() for name in by_algorithm})
        self.styles = algorithm_styles(self.algorithms, records.reference_optimiser)
        self.dimensions = sorted({n for _, n in self.cells})
        self.label = {number: suite()[number - 1].label
                      for number, _ in list(self.cells) + list(records.planned)}

    def table(self, name):
        return os.path.join(self.out, "tables", name)

    def figure(self, name):
        return os.path.join(self.out, "figures", name)

    @property
    def tie_text(self):
        level = self.options.equal_below
        return (f"errors at or below {level:g} count as {level:g} (one tie class, --equal-below)" if level else
                "no tie level: every error counts as it is (--equal-below 0)")


def _write(records, options, paths, out, progress, plt, matplotlib):
    os.makedirs(os.path.join(out, "figures"))
    os.makedirs(os.path.join(out, "tables"))
    style = {"svg.hashsalt": "tolvex-report", "svg.fonttype": "none", "font.size": 11,
             "font.family": "DejaVu Sans", "axes.titlesize": 12, "legend.fontsize": 10}
    # The SVGs keep their text as text (svg.fonttype none), which the browser
    # draws in its own fonts: a letter missing from matplotlib's font (a
    # name in Chinese) only sizes its layout, and is no cause for a warning.
    with matplotlib.rc_context(style), warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="Glyph .* missing from current font")
        figures = 2 + len({n for _, n in records.cells})
        made = 0

        def tick():
            nonlocal made
            made += 1
            if progress:
                progress("drawing figures", made, figures)

        page = Page(records, options, paths, out, plt, tick)
        sections = [summary_section(page)]
        if page.cells:
            sections += [convergence_section(page), targets_section(page), ert_section(page), budget_section(page),
                         statistics_section(page), across_section(page), papers_section(page)]
    nav = "".join(f'<a href="#{anchor}">{title}</a>' for anchor, title, _ in sections)
    names = page.algorithms or sorted({run.algorithm for run in records.failed})
    text = ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>tolvex report: {html.escape(', '.join(names))}</title>\n<style>{STYLE}</style>\n"
            "</head>\n<body>\n"
            f"<h1>tolvex report: {html.escape(' vs '.join(names))}</h1>\n<nav>{nav}</nav>\n")
    for anchor, title, body in sections:
        text += f'<h2 id="{anchor}">{title}</h2>\n{body}'
    text += "</body>\n</html>\n"
    with open(os.path.join(out, "index.html"), "w", encoding="utf-8", newline="") as f:
        f.write(text)


def _budget_note(page):
    """One note for budgets that differ between the algorithms of a cell:
    each algorithm's budget, and how to make the runs comparable."""
    differing = 0
    for by_algorithm in page.cells.values():
        if len({tuple(sorted({r.budget for r in runs})) for runs in by_algorithm.values()}) > 1:
            differing += 1
    if not differing:
        return None
    budgets = {}
    for by_algorithm in page.cells.values():
        for name, runs in by_algorithm.items():
            budgets.setdefault(name, set()).add(runs[0].record.plan.budget_text().replace("xn", " x n"))
    said = "; ".join(f"{name}: {', '.join(sorted(b))}" for name, b in budgets.items())
    reference = [b for name, b in budgets.items() if name.endswith(REFERENCE_MARK)]
    advice = (f"run yours with --budget {sorted(reference[0])[0].replace(' x n', 'xn')} (the archive's) to compare "
              "like with like" if reference and len(reference[0]) == 1 else
              "run every algorithm with one --budget to compare like with like")
    return (f"Budgets differ on {differing} of {len(page.cells)} objective and dimension cell(s): {said}. Final "
            f"errors and ECDFs then compare runs of different lengths: {advice}.")


def summary_section(page):
    """What was run and how the page was made: the command line, the version
    and math, the tie level, each records file's hash; the settings of each
    algorithm; the runs of every planned cell, and a note for each gap."""
    records, options, label = page.records, page.options, page.label
    settings_rows, notes = [], []
    for name in page.algorithms:
        some = next(runs[0] for by in page.cells.values() for n, runs in by.items() if n == name)
        s = some.record.settings
        # The parameters as the optimiser table lists them (a record holds every one).
        parameters = ", ".join(f"{k} {v!r}" for k, v in s.parameters)
        if s.user_parameters:  # your own optimiser's, as its records keep them
            parameters = ", ".join(item.replace("=", " ", 1) for item in s.user_parameters.split(","))
        budget = some.record.plan.budget_text().replace("xn", " x n")
        settings_rows.append([name, native().optimisers()[s.optimiser].record_name, parameters or "-",
                              str(s.master_seed), budget, f"{s.target:g}" if s.target else "none"])
        if s.target:
            notes.append(f"{name} ends each run once its best error is at or below {s.target:g}, its target. "
                         f"Below {s.target:g} its runs say only that they got there: the tests count errors at "
                         f"or below a compared algorithm's target as equal, and ERT to a smaller target is "
                         f"left out (n/a).")
    budget = _budget_note(page)
    if budget:
        notes.insert(0, budget)
    # Every planned cell, with runs or not.
    count_rows = []
    for cell in sorted(set(page.cells) | set(records.planned)):
        number, n = cell
        by_algorithm = page.cells.get(cell, {})
        planned = records.planned.get(cell, {})
        row = [label[number], n]
        for name in page.algorithms or sorted({a for by in records.planned.values() for a in by}):
            runs = by_algorithm.get(name, [])
            wanted = runs[0].record.plan.repetitions if runs else planned.get(name, 0)
            row.append("none" if not runs else str(len(runs)) if len(runs) == wanted else f"{len(runs)} of {wanted}")
            if not runs and name in planned:
                notes.append(f"{name} planned {planned[name]} runs on {label[number]} n={n} and has none: the "
                             "cell is left out of every figure and table.")
            elif runs and len(runs) < wanted:
                notes.append(f"{name} has {len(runs)} of its {wanted} runs on {label[number]} n={n}.")
        count_rows.append(row)
    for run in records.failed:
        notes.append(f"{run.algorithm} {run.label} n={run.dimension} repetition {run.repetition} failed "
                     f"({run.record.failure}; {run.where}) and is left out.")
    made_by = options.command or "tolvex.report() in Python"
    summary = (f"<p>Made by <code>{html.escape(made_by)}</code> with tolvex {html.escape(records.version)}, math "
               f"{html.escape(records.math)}; {html.escape(page.tie_text)}.</p>\n")
    summary += _table(["records file", "SHA-256"], [[path, records.hashes.get(path, "unreadable")]
                                                   for path in sorted(records.hashes)])
    if not page.cells:
        summary += (f'<p class="note">Every one of the {len(records.failed)} run(s) failed: there is nothing to '
                    "draw or compare. The failures are listed below.</p>\n")
    summary += (f"<p>{len(page.algorithms)} algorithm(s), {len(page.cells)} objective and dimension cell(s) with "
                f"runs, {sum(len(r) for by in page.cells.values() for r in by.values())} runs, read from "
                f"{len(page.paths)} record file(s).</p>\n")
    if settings_rows:
        summary += _table(["algorithm", "optimiser", "parameters", "master seed", "budget", "target"], settings_rows)
    summary += "<h3>Runs per cell</h3>\n" + _table(
        ["objective", "n"] + (page.algorithms or sorted({a for by in records.planned.values() for a in by})),
        count_rows)
    summary += ("".join(f'<p class="note">{html.escape(note)}</p>\n' for note in notes) if notes else
                "<p>Every cell has every planned run, and the algorithms share their budgets; no target ends "
                "their runs early.</p>\n")
    return "summary", "Summary", summary


def convergence_section(page):
    cells, plt = page.cells, page.plt
    level = page.options.equal_below
    body = (f"<p>The median best error against evaluations, over the runs of each algorithm, with the "
            f"interquartile range (25% to 75%) shaded; log-log axes. A run's best error at t evaluations is the "
            f"smallest error among its first t; after its end it keeps its final error. The vertical axis fits "
            f"each panel's data. Errors below {max(FLOOR, level):g}, 0 among them, are drawn at "
            f"{max(FLOOR, level):g} (a dotted line where some run gets there)"
            + (f", and errors above {CEILING:g} (as a NaN point's) at {CEILING:g}" if any(
                run.final > CEILING for by_algorithm in cells.values() for runs in by_algorithm.values()
                for run in runs) else "") + ".</p>\n")
    xlabel = "evaluations / n" if page.options.per_dimension else "evaluations"
    grid_figure(plt, cells, page.styles, page.label, convergence_panel, xlabel, "best error f(x) - f(x*)",
                page.figure("convergence.svg"), page.options.per_dimension)
    page.tick()
    body += ('<figure class="wide"><img src="figures/convergence.svg" alt="median best error against '
             'evaluations, one panel per objective and dimension"><figcaption>One panel per objective (down) and '
             "dimension (across): each algorithm's median best error (line) and interquartile range (band); "
             "lower is better.</figcaption></figure>\n")
    return "convergence", "Convergence", body


def targets_section(page):
    cells, label, per_dimension = page.cells, page.label, page.options.per_dimension
    targets = targets_at_or_above(ECDF_TARGETS, [r for by in cells.values() for runs in by.values() for r in runs])
    body = (f"<p>For {len(targets)} fixed targets, every fifth of a decade from 1e2 down to {min(targets):g} (the "
            "same for every objective, never taken from the data), the fraction of (run, target) pairs whose best "
            "error has reached the target within the evaluations on the x axis. Higher and further left is better; "
            "1 means every run reached every target. The dotted vertical line marks each algorithm's largest "
            "budget.</p>\n")
    xlabel = "evaluations / n" if per_dimension else "evaluations"
    for n in page.dimensions:
        pooled = {}
        for (number, m), by_algorithm in cells.items():
            if m == n:
                for name, runs in by_algorithm.items():
                    pooled.setdefault(name, []).extend(runs)
        name = f"ecdf_all_n{n}.svg"
        objectives = sorted({number for number, m in cells if m == n})
        ecdf_figure(page.plt, dict(sorted(pooled.items())), page.styles, f"all objectives, n = {n}",
                    page.figure(name), n if per_dimension else 1)
        page.tick()
        body += (f'<figure><img src="figures/{name}" alt="ECDF of runtime over all objectives, n = {n}">'
                 f"<figcaption>All objectives at n = {n} ({', '.join(label[o] for o in objectives)}): "
                 "the (run, target) pairs of every objective pooled.</figcaption></figure>\n")
    header = ["objective", "n", "algorithm", "evaluations", "fraction reached"]
    rows = []
    for (number, n), by_algorithm in cells.items():
        for name, runs in by_algorithm.items():
            budget = max(r.evaluations for r in runs)
            points = sorted({10 ** k for k in range(int(np.log10(budget)) + 1)} | {budget})
            rows += [[label[number], n, name, x, repr(float(f))] for x, f in zip(points, ecdf(runs, points, targets))]
    _csv(page.table("ecdf.csv"), header, rows, page.options.equal_below)
    body += ('<p>The fractions at 1, 10, 100, ... evaluations and at the largest number of evaluations used: '
             '<a href="tables/ecdf.csv">ecdf.csv</a></p>\n')
    grid_figure(page.plt, cells, page.styles, label, ecdf_panel,
                xlabel + " (dotted: each algorithm's largest budget)", "fraction of (run, target) pairs reached",
                page.figure("ecdf.svg"), per_dimension)
    page.tick()
    body += ('<figure class="wide"><img src="figures/ecdf.svg" alt="ECDF of runtime, one panel per objective and '
             'dimension"><figcaption>One panel per objective (down) and dimension (across): the fraction of '
             "(run, target) pairs reached; higher and further left is better.</figcaption></figure>\n")
    return "targets", "Fixed targets (ECDF)", body


def ert_section(page):
    cells, label, algorithms = page.cells, page.label, page.algorithms
    header = ["objective", "n", "algorithm", "target", "successes", "runs", "ERT", "ERT 2.5%", "ERT 97.5%"]
    rows = []
    stopped = []  # (objective, n, algorithm, target): below the runs' own target
    for (number, n), by_algorithm in cells.items():
        for name, runs in by_algorithm.items():
            for target in targets_at_or_above(ERT_TARGETS, runs):
                if target < comparable_floor(runs):
                    stopped.append((label[number], n, name, target))
                    continue
                value, successes = ert(runs, target)
                low, high = ert_interval(runs, target, cell_rng(number, n, name, target))
                rows.append([label[number], n, name, f"{target:g}", successes, len(runs), value, low, high])
    _csv(page.table("ert.csv"), header, [r[:6] + [repr(float(v)) for v in r[6:]] for r in rows],
         page.options.equal_below)
    body = ("<p>The expected running time to reach each target: the evaluations of all runs, each counted "
            "until it reached the target or, if it never did, until its end, divided by the number of runs "
            "that reached it; inf when none did; n/a below the target at which an algorithm's runs stop. "
            "The smallest ERT of each row is in bold. "
            "Each cell reads: ERT [95% bootstrap interval, from 1000 "
            "resamples of the runs, seeded from the cell (objective, n, algorithm and target) and "
            f"{BOOTSTRAP_SEED}, so that the other algorithms in the report do not change it] and runs that "
            "reached the target / runs. "
            "Lower is better. "
            '<a href="tables/ert.csv">ert.csv</a></p>\n')
    # One row per cell and target, one column per algorithm (its ERT,
    # interval and successes), the smallest ERT of the row in bold.
    wide = {}
    for objective, n, name, target, successes, runs, value, low, high in rows:
        wide.setdefault((objective, n, float(target)), {})[name] = (value, (
            f"{_number(value)} [{_number(low)}, {_number(high)}] {successes}/{runs}" if successes else
            f"inf, 0/{runs}"))
    for objective, n, name, target in stopped:
        floor = comparable_floor(cells[(get(objective).number, n)][name])
        wide.setdefault((objective, n, target), {})[name] = (None, f"n/a (stops at {floor:g})")
    html_rows = []
    for (objective, n, target), by_name in sorted(
            wide.items(), key=lambda item: (get(item[0][0]).number, item[0][1], -item[0][2])):
        values = [by_name.get(a, (None, "-"))[0] for a in algorithms]
        html_rows.append([html.escape(objective), n, f"{target:g}"] +
                         _bold_best(values, [by_name.get(a, (None, "-"))[1] for a in algorithms]))
    body += _html_table(["objective", "n", "target"] + algorithms, html_rows)
    return "ert", "Expected running time", body


def budget_section(page):
    cells, label, algorithms = page.cells, page.label, page.algorithms
    header = ["objective", "n", "algorithm", "budget", "best", "median", "mean", "worst"]
    rows = []
    for (number, n), by_algorithm in cells.items():
        for name, runs in by_algorithm.items():
            for budget in fixed_budgets(by_algorithm) + [None]:
                values = fixed_budget(runs, budget)
                rows.append([label[number], n, name, "end" if budget is None else budget] +
                            (list(values) if values else [None] * 4))
    _csv(page.table("fixed_budget.csv"), header,
         [r[:4] + ["" if v is None else repr(float(v)) for v in r[4:]] for r in rows], page.options.equal_below)
    body = ("<p>The best error of the runs within a thousandth, a hundredth and a tenth of the budget (the "
            "largest budget of the cell's runs) and at each run's end: the median [best, worst] over the "
            f"runs, the smallest median of each row in bold (the CSV file adds the mean); {html.escape(page.tie_text)}. "
            "n/a: a run ended before that budget. "
            'Lower is better. <a href="tables/fixed_budget.csv">fixed_budget.csv</a></p>\n')
    # One row per cell and budget, one column per algorithm: its median
    # [best, worst], the smallest median of the row in bold.
    by_row = {}
    for objective, n, name, budget, best, median, mean, worst in rows:
        by_row.setdefault((objective, n, budget), {})[name] = (
            median, "n/a" if median is None else f"{_number(median)} [{_number(best)}, {_number(worst)}]")
    html_rows = []
    for (objective, n, budget), by_name in by_row.items():
        values = [by_name.get(a, (None, "-"))[0] for a in algorithms]
        html_rows.append([html.escape(objective), n, budget] +
                         _bold_best(values, [by_name.get(a, (None, "-"))[1] for a in algorithms]))
    body += _html_table(["objective", "n", "budget"] + [f"{a}: median [best, worst]" for a in algorithms],
                        html_rows)
    return "budget", "Fixed budgets", body


def statistics_section(page):
    cells, label = page.cells, page.label
    header = ["objective", "n", "A", "B", "p", "p (Holm)", "A12", "better", "equal at or below"]
    rows = [[label[c[0]], c[1], a, b, p, ph, effect, winner or "none",
             f"{max(floor, page.options.equal_below):g}" if max(floor, page.options.equal_below) else "-"]
            for c, a, b, p, ph, effect, winner, floor in comparisons(cells)]
    _csv(page.table("statistics.csv"), header, [r[:4] + [repr(float(v)) for v in r[4:7]] + r[7:] for r in rows],
         page.options.equal_below)
    body = ("<p>For every pair of algorithms on every objective and dimension, a two-sided Mann-Whitney U test "
            "of their final errors (up to 8 runs each, the exact permutation distribution of the rank sum given "
            "its ties; beyond, the normal approximation with the tie correction), its p-values corrected with "
            "Holm's method over the pairs of the same objective and dimension (each problem is its own family, "
            f"as for the marks of the results table); {html.escape(page.tie_text)}. A12 is the "
            "probability that a run of A ends with a smaller error than a run of B (ties count half): 0.5 is "
            f"no difference, 1 is A always better. An algorithm is named better when the corrected p is below "
            f"{SIGNIFICANCE:g}; when every final error of both is the same there is no winner (p = 1). "
            '<a href="tables/statistics.csv">statistics.csv</a></p>\n')
    body += (_table(header, [r[:4] + [_number(v) for v in r[4:7]] + r[7:] for r in rows]) if rows else
             "<p>One algorithm only: nothing to compare.</p>\n")
    header = ["objective", "n", "A", "B", "target", "p", "p (Holm)", "A12", "faster"]
    rows = [[label[c[0]], c[1], a, b, f"{target:g}", p, ph, effect, winner or "none"]
            for c, a, b, target, p, ph, effect, winner in runtime_comparisons(cells)]
    _csv(page.table("runtimes.csv"), header, [r[:5] + [repr(float(v)) for v in r[5:8]] + [r[8]] for r in rows],
         page.options.equal_below)
    if rows:
        body += ("<h3>Runtimes to a target</h3>\n<p>Final errors cannot tell apart two algorithms that both reach "
                 "the optimum; how soon they reach a target can. For every pair, cell and target of "
                 f"{', '.join(f'{t:g}' for t in ERT_TARGETS)} that a run of either reached (and that is not "
                 "below either's stopping target), a two-sided Mann-Whitney U test of the evaluations each run "
                 "took to reach it; a run that never reached it ranks after every run that did. Holm's "
                 "correction over the pairs of the same objective, dimension and target; A12 is the probability "
                 "that a run of A gets there sooner. "
                 '<a href="tables/runtimes.csv">runtimes.csv</a></p>\n')
        body += _table(header, [r[:5] + [_number(v) for v in r[5:8]] + [r[8]] for r in rows])
    return "statistics", "Statistics", body


def across_section(page):
    options, algorithms = page.options, page.algorithms
    ranked = [a for a in algorithms if options.rank_reference or not a.endswith(REFERENCE_MARK)]
    # (Each ranked algorithm in the colour it has in every other figure.)
    colours = {a: page.styles[a]["color"] for a in algorithms}
    control = options.baseline if options.baseline in ranked else None
    body = suite_section(page.cells, ranked, page.dimensions, page.label, page.out, page.plt, colours, control)
    if len(ranked) < len(algorithms):
        body = ("<p>The reference algorithms are shown in every other section and left out of these ranks "
                "(--rank-reference ranks them too).</p>\n") + body
    elif any(a.endswith(REFERENCE_MARK) for a in algorithms):
        body = ("<p>The reference algorithms are ranked with the others (--no-rank-reference leaves them "
                "out).</p>\n") + body
    body += fixed_target_section(page.cells, algorithms, page.dimensions, page.label, page.out)
    if len(page.dimensions) > 1:
        body += "<h3>Scaling with the dimension</h3>\n" + scaling_figures(page.plt, page.cells, page.styles,
                                                                          page.dimensions, page.label, page.out)
    return "suite", "Across the suite", body


def papers_section(page):
    # Tables for papers, from one model each: Markdown, LaTeX and CSV.
    from . import paper

    level = page.options.equal_below
    results = paper.results_table(page.cells, page.algorithms, page.label, page.options.baseline, level)
    results.write(os.path.join(page.out, "tables"), "results")
    at = paper.checkpoint_table(page.cells, page.algorithms, page.label, page.options.checkpoints, level)
    at.write(os.path.join(page.out, "tables"), "checkpoints")
    body = ("<p>The results table papers in this field print, and the errors at fixed checkpoints of the "
            "budget, each as Markdown, LaTeX (\\usepackage{booktabs} and \\usepackage{longtable}, then \\input the "
            "file) and CSV: "
            + " ".join(f'<a href="tables/{n}.{x}">{n}.{x}</a>' for n in ("results", "checkpoints")
                       for x in ("md", "tex", "csv")) + "</p>\n")
    body += f"<h3>{html.escape(results.caption)}</h3>\n" + results.html()
    body += f"<h3>{html.escape(at.caption)}</h3>\n" + at.html()
    return "papers", "Tables for papers", body


def progress_bar(what, done, total, stream=sys.stderr):
    """A one-line progress bar on a terminal; nothing otherwise."""
    if not stream.isatty():
        return
    filled = 30 * done // max(total, 1)
    stream.write(f"\r{what}: [{'#' * filled}{' ' * (30 - filled)}] {done}/{total}")
    if done == total:
        stream.write("\r" + " " * 70 + "\r")
    stream.flush()
