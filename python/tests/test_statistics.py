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
        chi2, p, f, p_f, exact = statistics.friedman(statistics.ranks(table))
        theirs = stats.friedmanchisquare(*table.T)
        assert chi2 == pytest.approx(theirs.statistic, rel=1e-12)
        assert p == pytest.approx(theirs.pvalue, rel=1e-9)
        assert f == pytest.approx((n - 1) * chi2 / (n * (k - 1) - chi2), rel=1e-12) and not exact
        assert p_f == pytest.approx(stats.f.sf(f, k - 1, (k - 1) * (n - 1)), rel=1e-12)


def test_iman_davenport_never_says_p_0():
    # Three problems ranking four algorithms alike: F is infinite, and the
    # exact p is the chance that three random rankings agree, 24 / 24^3.
    table = [[1, 2, 3, 4], [1, 2, 3, 4], [1, 2, 3, 4]]
    chi2, _, f, p_f, exact = statistics.friedman(statistics.ranks(table))
    assert chi2 == pytest.approx(9.0) and f == math.inf and exact
    assert p_f == pytest.approx(1 / 576, rel=1e-12)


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
    z, p = statistics.rank_z([3.143, 2.000, 2.893, 1.964], 14, best=3)
    assert z[0] == pytest.approx((3.143 - 1.964) / math.sqrt(20 / 84))
    assert z[3] == 0 and p[3] == 1.0
    assert p[0] == pytest.approx(2 * stats.norm.sf(z[0]))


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
    # left out when their number is odd.
    for zeros in (1, 2, 3, 6):
        a, b = rng.random(19), rng.random(19)
        b[:zeros] = a[:zeros]
        kept = slice(zeros % 2, None)
        assert statistics.wilcoxon(a, b) == pytest.approx(
            stats.wilcoxon(a[kept], b[kept], zero_method="zsplit").pvalue, rel=1e-12), zeros


def test_ecdf_area_of_hand_fixtures():
    # Two pairs on a budget of 100 (log10 axis of length 2): one reached at
    # 1 (area 2), one at 10 (area 1): (2 + 1) / (2 * 2).
    assert statistics.ecdf_area([1, 10], 100) == pytest.approx(0.75)
    assert statistics.ecdf_area([None, None], 100) == 0.0
    assert statistics.ecdf_area([1, 1, 1], 1000) == 1.0
    assert statistics.ecdf_area([500, 2000], 1000) == pytest.approx((3 - math.log10(500)) / 6)


def test_runtimes_that_never_reach_rank_after_every_one_that_does():
    # Hitting times, inf for a run that never reached the target: A's two
    # failures are slower than every one of B's hits.
    a, b = [10, 20, math.inf, math.inf], [30, 40, 50, 60]
    assert statistics.a12(a, b) == pytest.approx(0.5)
    assert statistics.mann_whitney(a, b) == stats.mannwhitneyu([10, 20, 1e300, 1e300], b, method="exact").pvalue


def test_the_auc_is_the_trapezoids_over_every_evaluation():
    # IOHanalyzer's AUC: the ECDF on a linear scale, trapezoids over the
    # evaluations 1 .. B, over B - 1; recomputed here point by point.
    rng = np.random.default_rng(4)
    for largest in (1, 2, 50, 1000):
        hits = [None if rng.random() < 0.3 else int(rng.integers(1, 2 * largest + 1)) for _ in range(40)]
        hits[0] = 1
        if largest == 1:
            assert statistics.ecdf_auc(hits, 1) == sum(h == 1 for h in hits) / len(hits)
            continue
        grid = np.arange(1, largest + 1)
        reached = np.array([h for h in hits if h is not None])
        curve = np.array([(reached <= t).sum() / len(hits) for t in grid])
        trapezoids = float(np.sum((curve[1:] + curve[:-1]) / 2))
        assert statistics.ecdf_auc(hits, largest) == pytest.approx(trapezoids / (largest - 1), rel=1e-12), largest
    assert statistics.ecdf_auc([1, 1, 1], 100) == 1.0 and statistics.ecdf_auc([None, None], 100) == 0.0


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
        chi2, p_chi2, *_ = statistics.friedman(statistics.ranks(table))
        assert chi2 == pytest.approx(chi2_r, rel=1e-12) and p_chi2 == pytest.approx(p_r, rel=1e-9)
    assert statistics.holm(p) == pytest.approx(r[2], rel=1e-12)
    assert statistics.wilcoxon(x, y) == pytest.approx(r[3][0], rel=1e-12)
    assert statistics.mann_whitney(u, v) == pytest.approx(r[4][0], rel=1e-12)
