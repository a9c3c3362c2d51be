// The evolution strategies' arithmetic: the logarithm of a ratio of
// integers against MPFR, the normal variates' moments and tails, and the
// Jacobi eigendecomposition's residual.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "optimisers/strategy_math.h"

namespace {

using tolvex::optimisers::symmetric_eigen;
using tolvex::optimisers::log_ratio;
using tolvex::optimisers::normal;

// ln(p / q) correctly rounded by MPFR: p / q to 400 bits, its logarithm to
// 400 bits, then to a double; a value within 2^-300 of a midpoint would make
// that double rounding unsafe, and is reported.
double mpfr_log_ratio(std::uint64_t p, std::uint64_t q, bool *safe) {
  mpfr_t x, y, midpoint_check;
  mpfr_inits2(400, x, y, midpoint_check, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui(x, static_cast<unsigned long>(p), MPFR_RNDN);
  mpfr_div_ui(x, x, static_cast<unsigned long>(q), MPFR_RNDN);
  mpfr_log(y, x, MPFR_RNDN);
  const double d = mpfr_get_d(y, MPFR_RNDN);
  // |y - d| must not be within 2^-300 |y| of half an ulp of d.
  mpfr_sub_d(midpoint_check, y, d, MPFR_RNDN);
  mpfr_abs(midpoint_check, midpoint_check, MPFR_RNDN);
  const double half_ulp = std::ldexp(1.0, std::ilogb(d) - 53);
  mpfr_sub_d(midpoint_check, midpoint_check, half_ulp, MPFR_RNDN);
  *safe = std::fabs(mpfr_get_d(midpoint_check, MPFR_RNDN)) > std::ldexp(std::fabs(d), -300);
  mpfr_clears(x, y, midpoint_check, static_cast<mpfr_ptr>(nullptr));
  return d;
}

}  // namespace

// Every weight and default population the strategies use (ln((l + 1) / (2 i))
// for populations up to 3000, ln n for n up to 1000), and random ratios of
// integers up to 2^31, near 1 included.
TEST(StrategyMath, TheLogarithmOfARatioIsCorrectlyRounded) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cases;
  for (std::uint64_t lambda = 2; lambda <= 3000; lambda += lambda < 200 ? 1 : 37) {
    for (std::uint64_t i = 1; i <= lambda / 2; ++i) cases.push_back({lambda + 1, 2 * i});
  }
  for (std::uint64_t n = 1; n <= 1000; ++n) cases.push_back({n, 1});
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;  // below 2^31
  };
  for (int k = 0; k < 20000; ++k) {
    const std::uint64_t p = next() | 1, q = next() | 1;
    cases.push_back({p, q});
    cases.push_back({p, p + 1 + (next() & 7)});  // ln of a ratio near 1: tiny, and hard for absolute errors
  }
  // The tail's logarithms of uniforms: k / 2^53.
  for (int k = 0; k < 20000; ++k) cases.push_back({(next() << 22 | next()) % (std::uint64_t{1} << 53) + 1, std::uint64_t{1} << 53});
  cases.push_back({1, std::uint64_t{1} << 53});
  cases.push_back({(std::uint64_t{1} << 53) - 1, std::uint64_t{1} << 53});
  cases.push_back({(std::uint64_t{1} << 31) - 1, 1});
  cases.push_back({1, (std::uint64_t{1} << 31) - 1});
  int checked = 0;
  for (const auto &[p, q] : cases) {
    if (p == q) continue;
    bool safe = false;
    const double expected = mpfr_log_ratio(p, q, &safe);
    ASSERT_TRUE(safe) << p << "/" << q;
    ASSERT_EQ(log_ratio(p, q), expected) << "ln(" << p << "/" << q << ")";
    ++checked;
  }
  EXPECT_GT(checked, 100000);  // (the loops above made about 131,000)
  EXPECT_EQ(log_ratio(7, 7), 0.0);
}

// Ten million variates: mean 0, variance 1, the normal's tail fractions out
// to the ziggurat's own tail (beyond 3.44), and the same sequence from the
// same seed, whether drawn one at a time or in blocks.
TEST(StrategyMath, NormalVariatesHaveTheNormalsMomentsAndTails) {
  tolvex::optimisers::Rng rng{{42}}, again{{42}};
  const int count = 10000000;
  double sum = 0.0, squares = 0.0;
  int beyond1 = 0, beyond2 = 0, beyond3 = 0, beyond4 = 0;
  // The second stream in blocks of 1 to 1000 by normals: the same sequence.
  std::vector<double> block;
  std::size_t next = 0;
  for (int k = 0; k < count; ++k) {
    const double x = normal(rng);
    if (next == block.size()) {
      block.resize(1 + k % 1000);
      tolvex::optimisers::normals(again, block.data(), static_cast<int>(block.size()));
      next = 0;
    }
    ASSERT_EQ(x, block[next++]);
    sum += x;
    squares += x * x;
    beyond1 += std::fabs(x) > 1.0;
    beyond2 += std::fabs(x) > 2.0;
    beyond3 += std::fabs(x) > 3.0;
    beyond4 += std::fabs(x) > 4.0;
  }
  // Standard errors: 3.2e-4 for the mean, 4.5e-4 for the variance; 5 of them.
  EXPECT_NEAR(sum / count, 0.0, 0.0016);
  EXPECT_NEAR(squares / count, 1.0, 0.0023);
  // P(|X| > k) = erfc(k / sqrt 2): 0.3173, 0.0455, 0.0027, 6.3e-5; within
  // 5 standard errors of a binomial count.
  const int beyond[] = {beyond1, beyond2, beyond3, beyond4};
  for (int k = 1; k <= 4; ++k) {
    const double p = std::erfc(k / std::sqrt(2.0));
    EXPECT_NEAR(beyond[k - 1] / static_cast<double>(count), p, 5 * std::sqrt(p * (1 - p) / count)) << "|x| > " << k;
  }
}

// Matrices of known eigenvalues, A = Q diag(lambda) Q^T with Q a random
// orthogonal matrix (a product of reflections): the decomposition finds the
// eigenvalues, its vectors are orthonormal, and V^T diag V gives A back.
// Among them a diagonal matrix (nothing to reduce), repeated eigenvalues,
// and a condition of 1e12, as CMA-ES's covariance reaches before it stops.
TEST(StrategyMath, TheEigendecompositionFindsKnownEigenvalues) {
  tolvex::optimisers::Rng rng{{7}};
  const struct {
    int n;
    const char *kind;
  } cases[] = {{1, "random"}, {2, "random"}, {3, "random"}, {10, "random"}, {40, "random"}, {100, "random"},
               {12, "diagonal"}, {20, "repeated"}, {30, "condition 1e12"}};
  for (const auto &c : cases) {
    const int n = c.n;
    const std::string kind = c.kind;
    std::vector<double> lambda(n), q(n * n, 0.0), a(n * n, 0.0);
    for (int i = 0; i < n; ++i) {
      lambda[i] = kind == "repeated" ? (i % 3 == 0 ? 2.0 : 5.0)
                  : kind == "condition 1e12" ? std::pow(10.0, 12.0 * i / (n - 1))
                                             : rng.unit() * 10.0 - 3.0;
      q[i * n + i] = 1.0;
    }
    if (kind != "diagonal") {
      for (int reflection = 0; reflection < 3; ++reflection) {  // Q <- Q (I - 2 u u^T / u^T u)
        std::vector<double> u(n);
        double uu = 0.0;
        for (double &x : u) {
          x = rng.unit() - 0.5;
          uu += x * x;
        }
        for (int i = 0; i < n; ++i) {
          double qu = 0.0;
          for (int k = 0; k < n; ++k) qu += q[i * n + k] * u[k];
          for (int k = 0; k < n; ++k) q[i * n + k] -= 2.0 * qu * u[k] / uu;
        }
      }
    }
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) a[i * n + j] += q[i * n + k] * lambda[k] * q[j * n + k];
      }
    }
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < i; ++j) a[i * n + j] = a[j * n + i];  // exactly symmetric
    }
    double scale = 0.0;
    for (double l : lambda) scale = std::max(scale, std::fabs(l));
    std::vector<double> work = a, values, vectors;
    ASSERT_TRUE(symmetric_eigen(n, work, values, vectors)) << kind << " n = " << n;
    std::vector<double> found = values, wanted = lambda;
    std::sort(found.begin(), found.end());
    std::sort(wanted.begin(), wanted.end());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(found[i], wanted[i], 1e-13 * n * scale) << kind << " n = " << n;
    double worst = 0.0, orthogonality = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double r = 0.0, o = 0.0;
        for (int k = 0; k < n; ++k) {
          r += vectors[k * n + i] * values[k] * vectors[k * n + j];
          o += vectors[i * n + k] * vectors[j * n + k];
        }
        worst = std::max(worst, std::fabs(r - a[i * n + j]));
        orthogonality = std::max(orthogonality, std::fabs(o - (i == j ? 1.0 : 0.0)));
      }
    }
    EXPECT_LT(worst, 1e-13 * n * scale) << kind << " n = " << n;
    EXPECT_LT(orthogonality, 1e-13 * n) << kind << " n = " << n;
  }
}
