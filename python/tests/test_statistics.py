"""The suite-level statistics against a published worked example, hand
values, scipy.stats and statsmodels."""
import math

import numpy as np
import pytest
from scipy import stats

from tolvex import statistics


def test_friedman_iman_davenport_and_the_critical_difference_of_demsars_example():
    # Demsar (2006), section 3.2.2: four classifiers over 14 data sets, with
    # average ranks 3.143, 2.000, 2.893 and 1.964; chi2_F = 9.28, F_F = 3.69
    # (F(3, 39) critical value 2.85), and at alpha = 0.05 CD = 1.25.
    chi2, p_chi2, f, p_f = statistics.friedman([3.143, 2.000, 2.893, 1.964], 14)
    assert chi2 == pytest.approx(9.28, abs=0.005)
    assert f == pytest.approx(3.69, abs=0.005)
    assert p_f < 0.05 and stats.f.ppf(0.95, 3, 39) == pytest.approx(2.85, abs=0.005)
    assert statistics.critical_difference(4, 14) == pytest.approx(1.25, abs=0.005)
    # The q_0.05 of Demsar's Table 5, k = 2 .. 10 (the CD at N = k (k + 1) / 6 is q itself).
    for k, q in zip(range(2, 11), (1.960, 2.343, 2.569, 2.728, 2.850, 2.949, 3.031, 3.102, 3.164)):
        assert statistics.critical_difference(k, k * (k + 1) / 6) == pytest.approx(q, abs=0.001), k  # (printed to 3 places)


def test_friedman_of_ranks_is_scipys_friedmanchisquare_without_ties():
    rng = np.random.default_rng(5)
    for k, n in ((3, 10), (5, 19), (8, 40)):
        table = rng.random((n, k))  # continuous: no ties within a row
        chi2, p, _, _ = statistics.friedman(statistics.ranks(table).mean(axis=0), n)
        theirs = stats.friedmanchisquare(*table.T)
        assert chi2 == pytest.approx(theirs.statistic, rel=1e-12)
        assert p == pytest.approx(theirs.pvalue, rel=1e-9)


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
    assert statistics.mann_whitney(a, b) == stats.mannwhitneyu([10, 20, 1e300, 1e300], b).pvalue
