"""The statistics of tolvex report, as plain functions of numbers.

Cell by cell: Mann-Whitney U tests of final errors or of runtimes to a
target, with Vargha and Delaney's A12. Across the suite, as papers in this
field report it (Demsar 2006; Garcia and Herrera 2008): ranks per problem,
the Friedman test with the Iman-Davenport correction, post-hoc comparisons
against the best-ranked algorithm with Holm's and Finner's adjusted p-values,
Nemenyi's critical difference, and Wilcoxon signed-rank tests per pair with
win/tie/loss counts.
"""
import math

import numpy as np

SIGNIFICANCE = 0.05


def a12(a, b):
    """Vargha and Delaney's A: the probability that a value of A is smaller
    than a value of B, ties counting half."""
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    smaller = (a[:, None] < b[None, :]).sum()
    ties = (a[:, None] == b[None, :]).sum()
    return (smaller + 0.5 * ties) / (a.size * b.size)


# Up to this many runs in each sample the exact distribution of U is used,
# ties or not (scipy's own limit for its exact method): the normal
# approximation is not to be trusted there, and with ties it gives p below
# the exact test's least possible (3 runs against 3: 0.05 against 0.1).
EXACT_UP_TO = 8


def mann_whitney(a, b):
    """Two-sided Mann-Whitney U p-value of two samples; 1 when every value of
    both is the same (no order to test). Exact for samples of at most
    EXACT_UP_TO values each (ties count half in U), else the normal
    approximation with the tie correction (scipy's asymptotic method).
    Infinite values (runs that never reached a target) rank after every
    finite one, tied among themselves."""
    from scipy import stats

    values = np.concatenate([np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)])
    if np.all(values == values[0]):
        return 1.0
    method = "exact" if max(len(a), len(b)) <= EXACT_UP_TO else "asymptotic"
    return float(stats.mannwhitneyu(a, b, alternative="two-sided", method=method).pvalue)


def smallest_mann_whitney_p(m, n):
    """The smallest two-sided p-value the exact Mann-Whitney U test can give
    for samples of m and n values: the two most extreme of the C(m + n, m)
    equally likely orderings, 2 / C(m + n, m) (at most 1)."""
    return min(1.0, 2.0 / math.comb(m + n, m))


def holm(p_values):
    """Holm's step-down correction of a list of p-values, in their order."""
    p = np.asarray(p_values, dtype=np.float64)
    order = np.argsort(p, kind="stable")
    corrected = np.empty_like(p)
    running = 0.0
    for rank, i in enumerate(order):
        running = max(running, min(1.0, (p.size - rank) * p[i]))
        corrected[i] = running
    return corrected.tolist()


def finner(p_values):
    """Finner's step-down correction: the i-th smallest of m p-values becomes
    1 - (1 - p)^(m / i), made non-decreasing in that order."""
    p = np.asarray(p_values, dtype=np.float64)
    order = np.argsort(p, kind="stable")
    corrected = np.empty_like(p)
    running = 0.0
    m = p.size
    for rank, i in enumerate(order, start=1):
        # -expm1(c log1p(-p)): 1 - (1 - p)^c without the cancellation that
        # makes it 0 for p below 1e-16. Never below the raw p.
        adjusted = -math.expm1((m / rank) * math.log1p(-p[i])) if p[i] < 1.0 else 1.0
        running = max(running, p[i], min(1.0, adjusted))
        corrected[i] = running
    return corrected.tolist()


def ranks(table):
    """Ranks of each row of a problems x algorithms table (smaller is better:
    rank 1), ties given their average rank, as scipy.stats.rankdata does."""
    from scipy import stats

    return np.array([stats.rankdata(row) for row in np.asarray(table, dtype=np.float64)])


def friedman(rank_table):
    """(Friedman's chi-square, its p-value, Iman and Davenport's F, its
    p-value, whether that p is exact) from the ranks of k algorithms on N
    problems (one row per problem, ties given their average rank). The
    statistic is corrected for ties, as R's friedman.test computes it:
    chi2 = 12 sum_j (R_j - N (k + 1) / 2)^2 / (N k (k + 1) - sum (t^3 - t) / (k - 1)),
    R_j the rank sums and t the size of each group of ties within a problem,
    with k - 1 degrees of freedom; F = (N - 1) chi2 / (N (k - 1) - chi2),
    with k - 1 and (k - 1)(N - 1) degrees of freedom. When every problem
    ranks the algorithms alike (F infinite), the p-value is exact, the
    chance of that under the null hypothesis: k! / (k!)^N."""
    from scipy import stats

    r = np.asarray(rank_table, dtype=np.float64)
    n, k = r.shape
    ties = 0.0
    for row in r:
        _, counts = np.unique(row, return_counts=True)
        ties += float(np.sum(counts.astype(np.float64) ** 3 - counts))
    denominator = n * k * (k + 1) - ties / (k - 1)
    sums = r.sum(axis=0)
    chi2 = 12.0 * float(np.sum((sums - n * (k + 1) / 2.0) ** 2)) / denominator if denominator > 0 else 0.0
    p_chi2 = float(stats.chi2.sf(chi2, k - 1))
    spare = n * (k - 1) - chi2
    # (Rounding may leave a hair of spare at perfect agreement.)
    if spare > 1e-9 * n * (k - 1):
        f = (n - 1) * chi2 / spare
        return chi2, p_chi2, f, float(stats.f.sf(f, k - 1, (k - 1) * (n - 1))), False
    return chi2, p_chi2, math.inf, math.exp(-(n - 1) * math.lgamma(k + 1)), True


def rank_z(average_ranks, problems, best):
    """The z statistics of each algorithm against the one at index `best`:
    (R_i - R_best) / sqrt(k (k + 1) / (6 N)), and their two-sided p-values."""
    from scipy import stats

    r = np.asarray(average_ranks, dtype=np.float64)
    k = r.size
    se = math.sqrt(k * (k + 1) / (6.0 * problems))
    z = (r - r[best]) / se
    return z.tolist(), (2 * stats.norm.sf(np.abs(z))).tolist()


def critical_difference(algorithms, problems, alpha=SIGNIFICANCE):
    """Nemenyi's critical difference of average ranks: q_alpha sqrt(k (k + 1)
    / (6 N)), where q_alpha is the studentized range's upper alpha quantile
    for k groups and infinite degrees of freedom, over sqrt 2."""
    from scipy import stats

    k = algorithms
    q = float(stats.studentized_range.ppf(1 - alpha, k, np.inf)) / math.sqrt(2)
    return q * math.sqrt(k * (k + 1) / (6.0 * problems))


def cd_groups(average_ranks, cd):
    """The maximal runs of algorithms (indices in rank order) whose average
    ranks lie within the critical difference of each other: the bars of a
    critical-difference diagram. Groups of one are left out."""
    order = sorted(range(len(average_ranks)), key=lambda i: (average_ranks[i], i))
    groups = []
    for start in range(len(order)):
        end = start
        while end + 1 < len(order) and average_ranks[order[end + 1]] - average_ranks[order[start]] <= cd:
            end += 1
        if end > start and not any(s <= start and end <= e for s, e in groups):
            groups.append((start, end))
    return [[order[i] for i in range(s, e + 1)] for s, e in groups]


def wilcoxon(a, b):
    """Two-sided Wilcoxon signed-rank p-value of paired values (one pair per
    problem), with zero differences as Demsar (2006) treats them: ranked with
    the others and their ranks split evenly between the two sums, one of
    them left out when their number is odd (scipy's zero_method="zsplit" on
    the rest); 1 when every pair is equal."""
    from scipy import stats

    import warnings

    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    if np.all(a == b):
        return 1.0
    zeros = np.flatnonzero(a == b)
    if zeros.size % 2 == 1:
        keep = np.ones(a.size, dtype=bool)
        keep[zeros[0]] = False
        a, b = a[keep], b[keep]
    with warnings.catch_warnings():  # scipy's note that few pairs make the normal approximation rough
        warnings.simplefilter("ignore", UserWarning)
        return float(stats.wilcoxon(a, b, zero_method="zsplit", alternative="two-sided").pvalue)


def win_tie_loss(a, b):
    """(wins, ties, losses) of A against B over paired values: smaller wins."""
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return int(np.sum(a < b)), int(np.sum(a == b)), int(np.sum(a > b))


def ecdf_area(hitting_times, largest):
    """The area under an ECDF of runtime over log10 evaluations from 1 to
    `largest`, over that axis's length: 1 when every (run, target) pair is
    reached at the first evaluation, 0 when none is reached by `largest`.
    `hitting_times` holds one entry per pair, None for a pair never reached.
    The ECDF is the mean of the steps 1[h <= t], so its integral is the mean
    of (log B - log h) over the pairs reached by B, taken exactly."""
    times = [h for h in hitting_times if h is not None and h <= largest]
    if not hitting_times:
        return 0.0
    if largest <= 1:
        return len(times) / len(hitting_times)
    span = math.log10(largest)
    return float(sum(span - math.log10(h) for h in times) / (len(hitting_times) * span))


def ecdf_auc(hitting_times, largest):
    """IOHanalyzer's AUC of an ECDF of runtime: the area under it on a linear
    scale of evaluations, by trapezoids over every evaluation from 1 to
    `largest`, over that scale's length (largest - 1); 1 when every (run,
    target) pair is reached at the first evaluation. With the ECDF the mean
    of the steps 1[h <= t], the trapezoids give each pair reached at h the
    area largest - 1 (h = 1) or largest - h + 1/2, taken exactly."""
    if not hitting_times:
        return 0.0
    times = [h for h in hitting_times if h is not None and h <= largest]
    if largest <= 1:
        return len(times) / len(hitting_times)
    area = sum(largest - 1 if h <= 1 else largest - h + 0.5 for h in times)
    return float(area / (len(hitting_times) * (largest - 1)))

