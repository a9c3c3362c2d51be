"""The suite-level statistics against a published worked example, hand
values, scipy.stats and statsmodels."""
import math

import numpy as np
import pytest
from scipy import stats

from tolvex import statistics


def test_the_critical_difference_of_demsars_example():
    # Demsar (2006), section 3.2.2: four classifiers over 14 data sets; at
    # alpha = 0.05 CD = 1.25, and the F(3, 39) critical value is 2.85.
    assert stats.f.ppf(0.95, 3, 39) == pytest.approx(2.85, abs=0.005)
    assert statistics.critical_difference(4, 14) == pytest.approx(1.25, abs=0.005)
    # The q_0.05 of Demsar's Table 5, k = 2 .. 10 (the CD at N = k (k + 1) / 6 is q itself).
    for k, q in zip(range(2, 11), (1.960, 2.343, 2.569, 2.728, 2.850, 2.949, 3.031, 3.102, 3.164)):
        assert statistics.critical_difference(k, k * (k + 1) / 6) == pytest.approx(q, abs=0.001), k  # (printed to 3 places)


def test_friedman_is_scipys_tie_corrected_statistic_and_iman_davenport_follows_it():
    # scipy's friedmanchisquare applies the tie correction of R's
    # friedman.test; tables with ties within rows, and without.
    rng = np.random.default_rng(5)
    for k, n, levels in ((3, 10, None), (5, 19, 3), (8, 40, None), (4, 38, 2)):
        table = rng.random((n, k)) if levels is None else rng.integers(0, levels, (n, k)).astype(float)
        test = statistics.friedman(statistics.ranks(table))
        theirs = stats.friedmanchisquare(*table.T)
        assert test.chi2 == pytest.approx(theirs.statistic, rel=1e-12)
        assert test.p_chi2 == pytest.approx(theirs.pvalue, rel=1e-9)
        assert test.f == pytest.approx((n - 1) * test.chi2 / (n * (k - 1) - test.chi2), rel=1e-12)
        assert not test.exact
        assert test.p_f == pytest.approx(stats.f.sf(test.f, k - 1, (k - 1) * (n - 1)), rel=1e-12)


def test_the_exact_p_of_perfect_agreement_counts_the_orders_of_the_ties():
    """Where every problem ranks the algorithms alike, F is infinite and its
    p is the chance of that. Counted by brute force: every table whose rows
    are arrangements of the first row's values, each equally likely, and
    the share of them whose F is infinite."""
    import itertools

    for first, problems in (([1.0, 2.0, 3.0, 4.0], 3), ([0.0, 5.0, 5.0], 4), ([0.0, 5.0, 5.0], 6),
                            ([1.0, 1.0, 2.0, 2.0], 3)):
        orders = sorted(set(itertools.permutations(first)))
        infinite = sum(statistics.friedman(statistics.ranks(rows)).f == math.inf
                       for rows in itertools.product(orders, repeat=problems))
        test = statistics.friedman(statistics.ranks([first] * problems))
        assert test.exact and test.p_f == pytest.approx(infinite / len(orders) ** problems, rel=1e-12), first
    # A < B = C on 8 problems: 3^-7, not 6^-7.
    assert statistics.friedman(statistics.ranks([[0.0, 5.0, 5.0]] * 8)).p_f == pytest.approx(3.0 ** -7, rel=1e-12)


def test_tails_below_the_double_range_against_mpmath_and_printed_as_a_bound():
    import mpmath

    mpmath.mp.dps = 40
    # Iman-Davenport's F of 8 algorithms on 76 problems, and chi-square and
    # normal tails from ordinary to far below 1e-308.
    for f, d1, d2 in ((4.81e4, 7, 7 * 75), (10.0, 3, 39), (300.0, 4, 400), (1e6, 2, 10)):
        x = mpmath.mpf(d2) / (d2 + d1 * mpmath.mpf(f))
        expected = mpmath.log10(mpmath.betainc(mpmath.mpf(d2) / 2, mpmath.mpf(d1) / 2, 0, x, regularized=True))
        assert statistics._log10_f_sf(f, d1, d2) == pytest.approx(float(expected), rel=1e-12), f
    for chi2, df in ((5000.0, 7), (20.0, 4), (1e5, 10)):
        expected = mpmath.log10(mpmath.gammainc(mpmath.mpf(df) / 2, mpmath.mpf(chi2) / 2, mpmath.inf,
                                                regularized=True))
        assert statistics._log10_chi2_sf(chi2, df) == pytest.approx(float(expected), rel=1e-12), chi2
    for z in (1.0, 40.0, -100.0):
        expected = mpmath.log10(mpmath.erfc(abs(mpmath.mpf(z)) / mpmath.sqrt(2)))
        assert statistics._log10_two_sided_normal(z) == pytest.approx(float(expected), rel=1e-12), z
    # The report's Friedman on such a table: finite F, a p no double holds.
    rng = np.random.default_rng(4)
    table = np.arange(8.0) + rng.random((76, 8)) * 0.5
    test = statistics.friedman(statistics.ranks(table))
    assert test.f > 1e3 and test.log10_p_f < -300 and test.p_f == 0.0
    assert statistics.p_text(test.p_f, test.log10_p_f) == "< 1e-300"
    assert statistics.p_text(0.0) == "< 1e-300" and statistics.p_text(0.0123) == "0.0123"


def test_ranks_give_ties_their_average_rank():
    assert statistics.ranks([[0.5, 0.1, 0.5, 2.0], [0, 0, 0, 0]]).tolist() == [[2.5, 1, 2.5, 4], [2.5] * 4]


def test_holm_is_statsmodels_and_finner_is_its_formula():
    from statsmodels.stats.multitest import multipletests

    rng = np.random.default_rng(9)
    for _ in range(20):
        p = rng.random(rng.integers(2, 12)) ** 3
        assert statistics.holm(p) == pytest.approx(multipletests(p, method="holm")[1], rel=1e-12)
    # Finner by hand: 1 - (1 - p_(i))^(m / i), then non-decreasing.
    assert statistics.finner([0.04, 0.01, 0.03, 0.02]) == pytest.approx(
        [0.04, 1 - 0.99 ** 4, 1 - 0.97 ** (4 / 3), 1 - 0.98 ** 2], rel=1e-12)
    assert statistics.finner([0.5, 0.001]) == pytest.approx([1 - 0.5 ** 1, 1 - 0.999 ** 2], rel=1e-12)


def test_finner_keeps_its_digits_down_to_1e_300_against_mpmath():
    # 1 - (1 - p)^(m / i) cancels to 0 for p below 1e-16; mpmath, at 60
    # digits, is the judge. No adjusted p is below its raw p.
    import mpmath

    mpmath.mp.dps = 60
    assert statistics.finner([4.52e-19, 0.3]) == pytest.approx([2 * 4.52e-19, 0.3], rel=1e-12)
    for exponent in range(-300, 0, 7):
        p = [10.0 ** exponent, 0.3 * 10.0 ** exponent, 0.2, 0.9]
        adjusted = statistics.finner(p)
        order = np.argsort(p, kind="stable")
        expected, running = [0.0] * len(p), mpmath.mpf(0)
        for rank, i in enumerate(order, start=1):
            running = max(running, 1 - (1 - mpmath.mpf(p[i])) ** (mpmath.mpf(len(p)) / rank))
            expected[i] = float(running)
        assert adjusted == pytest.approx(expected, rel=1e-13), exponent
        assert all(a >= raw for a, raw in zip(adjusted, p))


def test_post_hoc_z_against_the_best_ranked():
    # Demsar's example: against the best (1.964), C4.5 (3.143) has
    # z = (3.143 - 1.964) / sqrt(4 * 5 / (6 * 14)).
    z, p, _ = statistics.rank_z([3.143, 2.000, 2.893, 1.964], 14, control=3)
    assert z[0] == pytest.approx((3.143 - 1.964) / math.sqrt(20 / 84))
    assert z[3] == 0 and p[3] == 1.0
    assert p[0] == pytest.approx(2 * stats.norm.sf(z[0]), rel=1e-12)
    # Every pair, with the same z.
    pairs = statistics.pairwise_z([3.143, 2.000, 2.893, 1.964], 14)
    assert [(i, j) for i, j, _, _ in pairs] == [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
    assert pairs[2][2] == pytest.approx(z[0]) and pairs[2][3] == pytest.approx(p[0], rel=1e-12)


def test_shaffers_static_procedure():
    # The numbers of pairwise hypotheses that can be true together (Shaffer
    # 1986): for 4 algorithms 0, 1, 2, 3 or 6, so the 6 ordered p-values
    # are multiplied by 6, 3, 3, 3, 2, 1; for 5, S = {0, 1, 2, 3, 4, 6, 10}.
    assert statistics.shaffer_true_counts(3) == [0, 1, 3]
    assert statistics.shaffer_true_counts(4) == [0, 1, 2, 3, 6]
    assert statistics.shaffer_true_counts(5) == [0, 1, 2, 3, 4, 6, 10]
    p = [0.004, 0.0001, 0.03, 0.02, 0.3, 0.011]
    ordered = sorted(p)
    expected, running = {}, 0.0
    for t, value in zip((6, 3, 3, 3, 2, 1), ordered):
        running = max(running, min(1.0, t * value))
        expected[value] = running
    assert statistics.shaffer(p, 4) == pytest.approx([expected[v] for v in p], rel=1e-12)
    # Never less than Holm's own step-down rejects, never more than Bonferroni.
    rng = np.random.default_rng(8)
    for k in (3, 5, 7):
        q = rng.random(k * (k - 1) // 2) ** 3
        shaffer = np.array(statistics.shaffer(q, k))
        assert np.all(shaffer <= np.array(statistics.holm(q)) + 1e-15)
        assert np.all(shaffer >= q - 1e-15)


def test_critical_difference_groups():
    # Ranks 1.0, 1.5, 2.4, 3.9 with CD 1.25: {A, B}, {B, C} are groups, D alone.
    assert statistics.cd_groups([1.0, 1.5, 2.4, 3.9], 1.25) == [[0, 1], [1, 2]]
    assert statistics.cd_groups([2.0, 1.0, 3.0], 5.0) == [[1, 0, 2]]
    assert statistics.cd_groups([1.0, 3.0], 1.0) == []


def test_wilcoxon_and_win_tie_loss():
    # Six differences of one sign: the exact two-sided p is 2 / 2^6.
    a, b = [1, 2, 3, 4, 5, 6], [2, 4, 6, 8, 10, 12]
    assert statistics.wilcoxon(a, b) == pytest.approx(2 / 64)
    assert statistics.wilcoxon(a, a) == 1.0
    assert statistics.win_tie_loss([1, 2, 3, 5], [2, 2, 1, 9]) == (2, 1, 1)
    rng = np.random.default_rng(2)
    x, y = rng.random(15), rng.random(15)
    assert statistics.wilcoxon(x, y) == stats.wilcoxon(x, y).pvalue
    # Zero differences, as Demsar splits them: scipy's zsplit, with one zero
    # left out when their number is odd; one rule for the method, the normal
    # approximation as soon as a difference is zero (one zero as two).
    for zeros in (1, 2, 3, 6):
        a, b = rng.random(19), rng.random(19)
        b[:zeros] = a[:zeros]
        kept = slice(zeros % 2, None)
        assert statistics.wilcoxon(a, b) == pytest.approx(
            stats.wilcoxon(a[kept], b[kept], zero_method="zsplit", method="approx").pvalue, rel=1e-12), zeros


def test_ecdf_area_of_hand_fixtures():
    # Two pairs on a budget of 100 (log10 axis of length 2): one reached at
    # 1 (area 2), one at 10 (area 1): (2 + 1) / (2 * 2).
    assert statistics.ecdf_area([1, 10], 100) == pytest.approx(0.75)
    assert statistics.ecdf_area([None, math.inf], 100) == 0.0
    assert statistics.ecdf_area([1, 1, 1], 1000) == 1.0
    assert statistics.ecdf_area([500, 2000], 1000) == pytest.approx((3 - math.log10(500)) / 6)


def test_the_exact_mann_whitney_test_conditions_on_the_ties():
    """Up to 8 runs each the p-value is the exact permutation test of the
    rank sum given the ties: scipy's full permutation test, and a brute
    enumeration of every split, agree with it; without ties it is scipy's
    exact U test."""
    import itertools

    rng = np.random.default_rng(12)
    checked = 0
    for _ in range(60):
        m, n = rng.integers(2, 8, 2)
        a, b = rng.integers(0, 4, m).astype(float), rng.integers(0, 4, n).astype(float)
        if rng.random() < 0.3:
            b[:2] = math.inf  # runs that never reached a target, tied among themselves
        if np.all(np.concatenate([a, b]) == a[0]):
            continue
        ours = statistics.mann_whitney(a, b)
        rank_sum = lambda x, y: stats.rankdata(np.concatenate([x, y]))[:len(x)].sum()
        permutation = stats.permutation_test((a, b), rank_sum, permutation_type="independent", vectorized=False,
                                             n_resamples=np.inf, alternative="two-sided").pvalue
        ranks = stats.rankdata(np.concatenate([a, b]))
        observed = ranks[:m].sum()
        sums = np.array([ranks[list(c)].sum() for c in itertools.combinations(range(m + n), m)])
        brute = min(1.0, 2 * min(np.mean(sums <= observed + 1e-9), np.mean(sums >= observed - 1e-9)))
        assert ours == pytest.approx(permutation, rel=1e-12) and ours == pytest.approx(brute, rel=1e-12), (a, b)
        checked += 1
    assert checked > 40
    x, y = rng.random(6), rng.random(7)
    assert statistics.mann_whitney(x, y) == pytest.approx(stats.mannwhitneyu(x, y, method="exact").pvalue,
                                                          rel=1e-12)


def test_runtimes_that_never_reach_rank_after_every_one_that_does():
    # Hitting times, inf for a run that never reached the target: A's two
    # failures are slower than every one of B's hits.
    a, b = [10, 20, math.inf, math.inf], [30, 40, 50, 60]
    assert statistics.a12(a, b) == pytest.approx(0.5)
    assert statistics.mann_whitney(a, b) == stats.mannwhitneyu([10, 20, 1e300, 1e300], b, method="exact").pvalue


def test_the_auc_is_the_trapezoids_over_iohanalyzers_50_point_grid():
    # The ECDF at 50 evaluation counts evenly spaced from 1 to B, trapezoids
    # between them, over B - 1; recomputed here point by point.
    rng = np.random.default_rng(4)
    for largest in (1, 2, 50, 1000, 12345):
        hits = [None if rng.random() < 0.3 else int(rng.integers(1, 2 * largest + 1)) for _ in range(40)]
        hits[0] = 1
        if largest == 1:
            assert statistics.ecdf_auc(hits, 1) == sum(h == 1 for h in hits) / len(hits)
            continue
        grid = [1 + (largest - 1) * i / 49 for i in range(50)]
        curve = [sum(1 for h in hits if h is not None and h <= x) / len(hits) for x in grid]
        area = sum((curve[i] + curve[i + 1]) / 2 * (grid[i + 1] - grid[i]) for i in range(49))
        assert statistics.ecdf_auc(hits, largest) == pytest.approx(area / (largest - 1), rel=1e-12), largest
    assert statistics.ecdf_auc([1, 1, 1], 100) == 1.0 and statistics.ecdf_auc([None, None], 100) == 0.0
    # One pair of two reached at the grid's 25th point of 1..50 (x = 25): the
    # curve is 0.5 from there, and the trapezoid before it holds half a step.
    assert statistics.ecdf_auc([25, None], 50) == pytest.approx(0.5 * (25 + 0.5 - 25) / 49 + 0.5 * 25 / 49)


def test_the_suite_statistics_agree_with_r(tmp_path):
    # R as the judge, where it defines the statistic: friedman.test (its tie
    # correction), p.adjust(method = "holm"), and wilcox.test's exact p of
    # paired and of two samples without ties or zero differences.
    import shutil
    import subprocess

    if shutil.which("Rscript") is None:
        pytest.skip("Rscript is not installed (Debian: r-base-dev)")
    rng = np.random.default_rng(11)
    tied = rng.integers(0, 3, (19, 5)).astype(float)  # many ties within problems
    plain = rng.random((12, 4))
    p = rng.random(9) ** 4
    x, y = rng.random(17), rng.random(17) + 0.1
    u, v = rng.random(7), rng.random(6) + 0.3
    for name, values in (("tied", tied), ("plain", plain), ("p", p), ("x", x), ("y", y), ("u", u), ("v", v)):
        np.savetxt(tmp_path / f"{name}.txt", np.atleast_2d(values), fmt="%.17g")
    script = tmp_path / "judge.R"
    script.write_text("""
read <- function(name) as.matrix(read.table(file.path(commandArgs(TRUE)[1], paste0(name, ".txt"))))
show <- function(...) cat(sprintf("%.17g", c(...)), "\\n")
for (name in c("tied", "plain")) { r <- friedman.test(read(name)); show(r$statistic, r$p.value) }
show(p.adjust(as.vector(read("p")), method = "holm"))
show(wilcox.test(as.vector(read("x")), as.vector(read("y")), paired = TRUE, exact = TRUE)$p.value)
show(wilcox.test(as.vector(read("u")), as.vector(read("v")), exact = TRUE)$p.value)
""")
    lines = subprocess.run(["Rscript", str(script), str(tmp_path)], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    r = [[float(w) for w in line.split()] for line in lines]
    for table, (chi2_r, p_r) in zip((tied, plain), r[:2]):
        test = statistics.friedman(statistics.ranks(table))
        assert test.chi2 == pytest.approx(chi2_r, rel=1e-12) and test.p_chi2 == pytest.approx(p_r, rel=1e-9)
    assert statistics.holm(p) == pytest.approx(r[2], rel=1e-12)
    assert statistics.wilcoxon(x, y) == pytest.approx(r[3][0], rel=1e-12)
    assert statistics.mann_whitney(u, v) == pytest.approx(r[4][0], rel=1e-12)
