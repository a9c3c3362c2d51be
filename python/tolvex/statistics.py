"""The statistics of tolvex report, as plain functions of numbers.

Cell by cell: Mann-Whitney U tests of final errors or of runtimes to a
target, with Vargha and Delaney's A12. Across the suite, as papers in this
field report it (Demsar 2006; Garcia and Herrera 2008): ranks per problem,
the Friedman test with the Iman-Davenport correction, post-hoc comparisons
against a control (the best-ranked algorithm, or the user's baseline) with
Holm's and Finner's adjusted p-values, all pairs with Shaffer's static
procedure, Nemenyi's critical difference, and Wilcoxon signed-rank tests per
pair with win/tie/loss counts. Tails are taken in log space, so that a p far
below the double range prints as a bound, never as 0.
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


# Up to this many runs in each sample the exact distribution is used, ties
# or not (scipy's own limit for its exact method): the normal approximation
# is not to be trusted there, and with ties it gives p below the exact
# test's least possible (3 runs against 3: 0.05 against 0.1).
EXACT_UP_TO = 8


def mann_whitney(a, b):
    """Two-sided Mann-Whitney U p-value of two samples; 1 when every value of
    both is the same (no order to test). For samples of at most EXACT_UP_TO
    values each, the exact permutation test of the rank sum given the ties:
    every split of the pooled midranks into samples of len(a) and len(b) is
    equally likely, and p is twice the smaller tail at the observed sum (at
    most 1), which without ties is the exact U test. Larger samples: the
    normal approximation with the tie correction (scipy's asymptotic
    method). Infinite values (runs that never reached a target) rank after
    every finite one, tied among themselves."""
    from scipy import stats

    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    values = np.concatenate([a, b])
    if np.all(values == values[0]):
        return 1.0
    if max(a.size, b.size) > EXACT_UP_TO:
        return float(stats.mannwhitneyu(a, b, alternative="two-sided", method="asymptotic").pvalue)
    # Midranks doubled are integers, so the counting below is exact.
    doubled = np.rint(2 * stats.rankdata(values)).astype(np.int64).tolist()
    observed = sum(doubled[:a.size])
    lower, upper, total = _rank_sum_tails(doubled, a.size, observed)
    return min(1.0, 2 * min(lower, upper) / total)


def _rank_sum_tails(ranks, m, observed):
    """(splits with a sum at most `observed`, splits with a sum at least it,
    all splits) over the subsets of `m` of the integer `ranks`: the rank
    sum's exact distribution, counted by dynamic programming over (size,
    sum) in whole numbers."""
    ways = [dict() for _ in range(m + 1)]
    ways[0][0] = 1
    for r in ranks:
        for size in range(m, 0, -1):
            for total, count in ways[size - 1].items():
                ways[size][total + r] = ways[size].get(total + r, 0) + count
    lower = sum(c for t, c in ways[m].items() if t <= observed)
    upper = sum(c for t, c in ways[m].items() if t >= observed)
    return lower, upper, math.comb(len(ranks), m)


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


# The smallest p a table prints as a number: below it, a bound. A double
# cannot hold a tail of 1e-732, and 0 would claim certainty.
SMALLEST_P = 1e-300


def p_text(p, log10_p=None):
    """A p-value as the tables print it: three digits, or "< 1e-300" below
    SMALLEST_P (never 0)."""
    if (log10_p if log10_p is not None else math.log10(p) if p > 0 else -math.inf) < math.log10(SMALLEST_P):
        return f"< {SMALLEST_P:g}"
    return f"{p:.3g}"


def _log10_f_sf(f, d1, d2):
    """log10 P(F > f) for F with (d1, d2) degrees of freedom, in log space
    where the double tail underflows: P = I_x(d2/2, d1/2), x = d2 / (d2 + d1 f),
    and for small x I_x(a, b) = x^a (1 - x)^b / (a B(a, b)) 2F1(a + b, 1;
    a + 1; x), a series of positive terms."""
    from scipy import special, stats

    tail = float(stats.f.sf(f, d1, d2))
    if tail > 1e-280:
        return math.log10(tail)
    a, b = d2 / 2.0, d1 / 2.0
    x = d2 / (d2 + d1 * f)
    term, series = 1.0, 1.0
    for n in range(100000):
        term *= (a + b + n) / (a + 1 + n) * x
        series += term
        if term < 1e-17 * series:
            break
    log_p = (a * math.log(x) + b * math.log1p(-x) - math.log(a) - special.betaln(a, b) + math.log(series))
    return log_p / math.log(10)


def _log10_chi2_sf(chi2, df):
    """log10 P(X > chi2) for chi-square with df degrees of freedom: the
    regularised upper incomplete gamma Q(df/2, chi2/2), in log space by its
    continued fraction (Lentz) where the double tail underflows."""
    from scipy import stats

    tail = float(stats.chi2.sf(chi2, df))
    if tail > 1e-280:
        return math.log10(tail)
    s, x = df / 2.0, chi2 / 2.0
    tiny = 1e-300
    b = x + 1 - s
    c, d = 1 / tiny, 1 / b
    h = d
    for i in range(1, 100000):
        an = -i * (i - s)
        b += 2
        d = an * d + b
        d = tiny if abs(d) < tiny else d
        c = b + an / c
        c = tiny if abs(c) < tiny else c
        d = 1 / d
        h *= d * c
        if abs(d * c - 1) < 1e-16:
            break
    log_q = -x + s * math.log(x) - math.lgamma(s) + math.log(h)
    return log_q / math.log(10)


def _log10_two_sided_normal(z):
    from scipy import special

    return (math.log(2) + float(special.log_ndtr(-abs(z)))) / math.log(10)


class Friedman:
    """The Friedman test of k algorithms on N problems, with Iman and
    Davenport's F: the statistics, their p-values and log10 p-values (which
    hold tails below the double range), and whether F's p is exact."""

    def __init__(self, chi2, log10_p_chi2, f, log10_p_f, exact):
        self.chi2, self.f, self.exact = chi2, f, exact
        self.log10_p_chi2, self.log10_p_f = log10_p_chi2, log10_p_f
        self.p_chi2, self.p_f = 10.0 ** log10_p_chi2, 10.0 ** log10_p_f


def friedman(rank_table):
    """The Friedman test (a Friedman) from the ranks of k algorithms on N
    problems (one row per problem, ties given their average rank). The
    statistic is corrected for ties, as R's friedman.test computes it:
    chi2 = 12 sum_j (R_j - N (k + 1) / 2)^2 / (N k (k + 1) - sum (t^3 - t) / (k - 1)),
    R_j the rank sums and t the size of each group of ties within a problem,
    with k - 1 degrees of freedom; F = (N - 1) chi2 / (N (k - 1) - chi2),
    with k - 1 and (k - 1)(N - 1) degrees of freedom. When every problem
    ranks the algorithms alike (F infinite), F's p-value is exact: the
    chance under the null hypothesis that N - 1 problems repeat the first
    one's order, each of the k! / prod(t!) distinct orders of its pattern of
    ties equally likely: (k! / prod(t!))^(1 - N)."""
    r = np.asarray(rank_table, dtype=np.float64)
    n, k = r.shape
    ties = 0.0
    for row in r:
        _, counts = np.unique(row, return_counts=True)
        ties += float(np.sum(counts.astype(np.float64) ** 3 - counts))
    denominator = n * k * (k + 1) - ties / (k - 1)
    sums = r.sum(axis=0)
    chi2 = 12.0 * float(np.sum((sums - n * (k + 1) / 2.0) ** 2)) / denominator if denominator > 0 else 0.0
    log10_p_chi2 = _log10_chi2_sf(chi2, k - 1)
    spare = n * (k - 1) - chi2
    # (Rounding may leave a hair of spare at perfect agreement.)
    if spare > 1e-9 * n * (k - 1):
        f = (n - 1) * chi2 / spare
        return Friedman(chi2, log10_p_chi2, f, _log10_f_sf(f, k - 1, (k - 1) * (n - 1)), False)
    _, counts = np.unique(r[0], return_counts=True)
    orders = math.lgamma(k + 1) - sum(math.lgamma(t + 1) for t in counts)
    return Friedman(chi2, log10_p_chi2, math.inf, (1 - n) * orders / math.log(10), True)


def rank_z(average_ranks, problems, control):
    """The z statistics of each algorithm against the one at index
    `control`: (R_i - R_control) / sqrt(k (k + 1) / (6 N)), their two-sided
    p-values and log10 p-values."""
    r = np.asarray(average_ranks, dtype=np.float64)
    k = r.size
    se = math.sqrt(k * (k + 1) / (6.0 * problems))
    z = ((r - r[control]) / se).tolist()
    logs = [_log10_two_sided_normal(v) for v in z]
    return z, [min(1.0, 10.0 ** v) for v in logs], logs


def pairwise_z(average_ranks, problems):
    """Every pair (i, j), i < j, with z = (R_i - R_j) / sqrt(k (k + 1) / (6 N))
    and its two-sided p-value: the all-pairs comparisons after Friedman."""
    r = list(average_ranks)
    k = len(r)
    se = math.sqrt(k * (k + 1) / (6.0 * problems))
    pairs = []
    for i in range(k):
        for j in range(i + 1, k):
            z = (r[i] - r[j]) / se
            pairs.append((i, j, z, min(1.0, 10.0 ** _log10_two_sided_normal(z))))
    return pairs


def shaffer_true_counts(k):
    """The numbers of the k (k - 1) / 2 pairwise hypotheses of k algorithms
    that can be true at once (Shaffer 1986): S(k) = union over j = 1..k of
    C(j, 2) + S(k - j), S(0) = S(1) = {0}."""
    sets = [{0}, {0}]
    for m in range(2, k + 1):
        sets.append({math.comb(j, 2) + x for j in range(1, m + 1) for x in sets[m - j]})
    return sorted(sets[k])


def shaffer(p_values, k):
    """Shaffer's static procedure over the k (k - 1) / 2 pairwise p-values of
    k algorithms, in their order (Garcia and Herrera 2008): the i-th smallest
    p is multiplied by t_i, the most hypotheses that can be true when i - 1
    are false, then made non-decreasing and at most 1."""
    p = np.asarray(p_values, dtype=np.float64)
    m = p.size
    possible = shaffer_true_counts(k)
    order = np.argsort(p, kind="stable")
    corrected = np.empty_like(p)
    running = 0.0
    for i, index in enumerate(order, start=1):
        t = max(s for s in possible if s <= m - i + 1)
        running = max(running, min(1.0, t * p[index]))
        corrected[index] = running
    return corrected.tolist()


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
    the rest); 1 when every pair is equal. One rule for the method: exact
    when no difference is zero and at most 50 pairs remain (the exact
    distribution does not hold split ranks), else the normal approximation,
    as R's wilcox.test falls back to it with zeros."""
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
    method = "exact" if zeros.size == 0 and a.size <= 50 else "approx"
    with warnings.catch_warnings():  # scipy's note that few pairs make the normal approximation rough
        warnings.simplefilter("ignore", UserWarning)
        return float(stats.wilcoxon(a, b, zero_method="zsplit", alternative="two-sided", method=method).pvalue)


def win_tie_loss(a, b):
    """(wins, ties, losses) of A against B over paired values: smaller wins."""
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return int(np.sum(a < b)), int(np.sum(a == b)), int(np.sum(a > b))


def _reached(hitting_times):
    """The hitting times as floats, inf (or None) for a pair never reached."""
    return np.array([math.inf if h is None else h for h in hitting_times], dtype=np.float64)


def ecdf_area(hitting_times, largest):
    """The area under an ECDF of runtime over log10 evaluations from 1 to
    `largest`, over that axis's length: 1 when every (run, target) pair is
    reached at the first evaluation, 0 when none is reached by `largest`.
    `hitting_times` holds one entry per pair, inf (or None) for a pair never
    reached. The ECDF is the mean of the steps 1[h <= t], so its integral is
    the mean of (log B - log h) over the pairs reached by B, taken exactly."""
    times = _reached(hitting_times)
    if not times.size:
        return 0.0
    reached = times[times <= largest]
    if largest <= 1:
        return reached.size / times.size
    span = math.log10(largest)
    return float(np.sum(span - np.log10(reached)) / (times.size * span))


AUC_POINTS = 50


def auc_grid(largest):
    """IOHanalyzer's runtime grid for the AUC: AUC_POINTS evaluation counts
    evenly spaced from 1 to `largest` on a linear scale."""
    return np.linspace(1.0, float(largest), AUC_POINTS)


def ecdf_auc(hitting_times, largest):
    """The AUC of an ECDF of runtime as IOHanalyzer computes it: the ECDF
    (the fraction of (run, target) pairs with a hitting time at most x) at
    the AUC_POINTS counts of auc_grid, integrated by trapezoids and divided
    by the grid's length (largest - 1); 1 when every pair is reached at the
    first evaluation, 0 when none is."""
    times = _reached(hitting_times)
    if not times.size:
        return 0.0
    if largest <= 1:
        return float(np.count_nonzero(times <= 1) / times.size)
    grid = auc_grid(largest)
    curve = np.searchsorted(np.sort(times), grid, side="right") / times.size
    return float(np.sum((curve[1:] + curve[:-1]) / 2 * np.diff(grid)) / (grid[-1] - grid[0]))
