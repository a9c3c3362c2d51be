"""The numbers of tolvex report, as functions of runs: the expected
running time and its bootstrap interval, ECDFs of runtime, fixed budgets,
and the comparisons of pairs of algorithms, cell by cell. The report, the
tables for papers and the reference archive all read them from here.

Definitions:
- a run's best error at evaluation t is the smallest error among its first t
  evaluations; after its last evaluation it keeps its final error;
- a run reaches target e at the first evaluation whose best error is <= e;
- ERT(e) = (evaluations of all runs, each counted until it reached e or, if it
  never did, until its end) / (runs that reached e); infinite with none;
- errors at or below the report's tie level E (default 1e-8, the field's
  "solved") are E: rounding noise at 1e-15 against 1e-12 says nothing of
  which algorithm is better, so every test, rank, mean and table sees them
  as one tie class.
"""
import math
import struct
import zlib

import numpy as np

from .objectives import get
from .statistics import SIGNIFICANCE, a12, holm, mann_whitney

# 51 targets, every fifth of a decade from 1e2 down to 1e-8: fixed, never
# taken from the data.
ECDF_TARGETS = tuple(10.0 ** (2 - k / 5) for k in range(51))
ERT_TARGETS = (1e1, 1e-1, 1e-3, 1e-5, 1e-8)
BUDGET_FRACTIONS = (1000, 100, 10)  # the fixed budgets: the campaign's budget over these
CHECKPOINTS = (0.012, 0.12, 0.6, 1.0)  # the fractions of the budget of the checkpoint table
BOOTSTRAP_SAMPLES = 1000
BOOTSTRAP_SEED = 20261222
EQUAL_BELOW = 1e-8  # the default tie level E


class Run:
    """One run as the report uses it: its trace as arrays."""

    def __init__(self, record, algorithm, path, line, equal_below=0.0):
        s = record.settings
        self.algorithm = algorithm
        self.objective = get(s.objective).number
        self.label = s.objective
        self.dimension = s.dimension
        self.repetition = s.repetition
        self.budget = s.budget
        self.target = s.target  # the run stopped once its best error was at or below it; 0: none
        self.evaluations = record.evaluations
        # Errors at or below the tie level are that level, in the trace too:
        # a target at or above it is reached exactly when it was before.
        self.equal_below = equal_below
        self.final = max(record.best_error, equal_below)
        self.at = np.array([t[0] for t in record.trace], dtype=np.int64)
        self.best = np.maximum(np.array([t[1] for t in record.trace], dtype=np.float64), equal_below)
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


def targets_at_or_above(targets, runs):
    """The targets the runs can tell apart: those at or above their tie level
    (below it every error is the level itself, and no run reaches them)."""
    level = _level(runs)
    return tuple(t for t in targets if t >= level)


def _level(runs):
    """The tie level these runs were read with (0: none)."""
    return max((run.equal_below for run in runs), default=0.0)


def tie_level(cells):
    """The tie level the runs of these cells were read with (0: none)."""
    return _level(run for by in cells.values() for runs in by.values() for run in runs)


def hitting_times(runs, targets=ECDF_TARGETS):
    """Each (run, target) pair's first evaluation at or below the target,
    inf for a pair never reached (a run stopped at a coarser target of its
    own has not reached the finer ones): the ECDF's figure, its area and
    its AUC all read these."""
    return np.array([np.inf if (h := run.hitting_time(t)) is None else h for run in runs for t in targets],
                    dtype=np.float64)


def ecdf(runs, evaluations, targets=ECDF_TARGETS):
    """The fraction of (run, target) pairs reached within each evaluation
    count of `evaluations`."""
    times = hitting_times(runs, targets)
    return np.array([np.count_nonzero(times <= x) / times.size for x in evaluations])


def fixed_budget(runs, budget):
    """(best, median, mean, worst) of the runs' best errors within `budget`
    evaluations (None: their final errors), or None when a run ended before
    it (it was not run that long) or its record knows no error that early
    (a trace that starts after the first evaluation)."""
    if budget is None:
        values = np.array([run.final for run in runs])
    elif any(run.evaluations < budget for run in runs):
        return None
    else:
        values = np.array([float(run.best_at(budget)) for run in runs])
        if np.isnan(values).any():
            return None
    return values.min(), median_of(values), mean_of(values), values.max()


# Errors as large as the largest double (a NaN point scores that) must not
# make a mean or a median infinite: where the double sum overflows, it is
# taken in numpy's longdouble, whose range holds it, and a middle pair is
# halved before it is added.
def mean_of(values):
    with np.errstate(over="ignore"):
        mean = values.mean()
    if not np.isfinite(mean) and np.all(np.isfinite(values)):
        mean = float(values.astype(np.longdouble).mean())
    return mean


def median_of(values):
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


def _pairs(cells):
    """(cell, A, B, A's runs, B's runs, their comparable floor) for every pair
    of algorithms in every cell, A before B by name."""
    for cell, by_algorithm in cells.items():
        names = sorted(by_algorithm)
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                yield cell, a, b, by_algorithm[a], by_algorithm[b], comparable_floor(by_algorithm[a], by_algorithm[b])


def comparisons(cells):
    """Every pair of algorithms in every cell, on their final errors: (cell,
    A, B, p, Holm p, A12, winner or None, floor), A before B by name. Errors
    at or below the floor (the larger target of the two, 0 for none) count
    as equal. Holm's family is one cell's pairs: a problem's question is
    answered on that problem, and a family as wide as the table would leave
    no test of 7 runs against 7 significant beyond two algorithms. Swapping
    A and B flips A12 to 1 - A12 and the winner, and nothing else."""
    rows = []
    for cell, a, b, runs_a, runs_b, floor in _pairs(cells):
        x = np.maximum([r.final for r in runs_a], floor)
        y = np.maximum([r.final for r in runs_b], floor)
        rows.append([cell, a, b, mann_whitney(x, y), None, a12(x, y), None, floor])
    _decide(rows, family=lambda row: row[0])
    return rows


def _decide(rows, family, p=3):
    """Holm's correction within each family of rows (those of equal
    family(row)), and the winner where it is significant: the algorithm with
    the smaller values (A12 above 0.5: A). Each row holds A and B at 1 and
    2, then the p-value, the corrected p-value, A12 and the winner from
    index p on."""
    families = {}
    for row in rows:
        families.setdefault(family(row), []).append(row)
    for members in families.values():
        for row, corrected in zip(members, holm([row[p] for row in members])):
            row[p + 1] = corrected
            if corrected < SIGNIFICANCE and row[p + 2] != 0.5:
                row[p + 3] = row[1] if row[p + 2] > 0.5 else row[2]


def runtime_comparisons(cells, targets=None):
    """Every pair of algorithms in every cell, on their runtimes to each
    target that some run of the two reached and that lies at or above both
    algorithms' stopping targets: (cell, A, B, target, p, Holm p, A12,
    winner or None). A run that never reached the target ranks after every
    run that did. Holm's family is one cell's pairs at one target, the same
    question on the same problem as for final errors."""
    rows = []
    for cell, a, b, runs_a, runs_b, floor in _pairs(cells):
        for target in targets_at_or_above(targets or ERT_TARGETS, runs_a + runs_b):
            if target < floor:
                continue
            x = [_runtime(r, target) for r in runs_a]
            y = [_runtime(r, target) for r in runs_b]
            if all(math.isinf(v) for v in x + y):
                continue
            rows.append([cell, a, b, target, mann_whitney(x, y), None, a12(x, y), None])
    _decide(rows, family=lambda row: (row[0], row[3]), p=4)
    return rows


def _runtime(run, target):
    hit = run.hitting_time(target)
    return math.inf if hit is None else float(hit)


def evaluation_grid(largest):
    """Evaluation counts 1 .. largest, 20 per decade, and largest itself."""
    points = np.unique(np.round(10.0 ** (np.arange(0, 20 * np.log10(max(largest, 1)) + 1) / 20)).astype(np.int64))
    return np.unique(np.append(points[points <= largest], largest))


