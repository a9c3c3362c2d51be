// A batch's groups of points against single calls, on every path this CPU
// runs (interleaved chains; four lanes and eight): every objective that has
// a group form, at the dimensions around the lane and block widths and the
// group sizes from 1 to 17, with special values mixed in. Each result must
// have the single call's bits, extended and rounded to double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "catalog.h"
#include "point_groups.h"
#include "support.h"
#include "tolvex/suite.h"

namespace {

using tolvex_test::same_bits;
namespace groups = tolvex::groups;

// Points with special values in some components: NaNs of both signs,
// infinities, zeros of both signs, huge and subnormal values, the shift
// itself (a zero term) and the shift plus a quarter (2 pi z = pi / 2, where
// the cosine leaves its fast path).
std::vector<double> mixed_points(const tolvex_objective &o, int n, int m, std::uint64_t seed) {
  std::vector<double> x = tolvex_test::random_point(n * m, o.domain_lower, o.domain_upper, seed);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                             HUGE_VAL, -HUGE_VAL, 0.0, -0.0, 1e300, -1e300, 5e-324, 1e16};
  std::uint64_t state = seed;
  for (int k = 0; k < n * m; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const unsigned pick = static_cast<unsigned>(state >> 58);  // 0..63
    const double shift = o.shift != nullptr ? o.shift[k % n] : 0.0;
    if (pick < 10) x[k] = specials[pick];
    else if (pick == 10) x[k] = shift;
    else if (pick == 11) x[k] = shift + 0.25;
  }
  // The first point is all finite and ordinary: a group of one ordinary
  // point, as well as the mixed ones.
  for (int i = 0; i < n && m > 1; ++i) x[i] = o.domain_lower + (o.domain_upper - o.domain_lower) * (i + 1) / (n + 2);
  return x;
}

TEST(PointGroups, EqualSingleCallsOnEveryPathOfThisCpu) {
  const int dimensions[] = {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 16, 17, 23, 24, 33, 100};
  for (const groups::Path path : groups::paths_of_this_cpu()) {
    int checked = 0;
    for (int index = 0; index < TOLVEX_OBJECTIVE_COUNT; ++index) {
      const tolvex_objective &o = *tolvex_objective_at(index);
      for (const int n : dimensions) {
        const int size = groups::group_size(path, o.number, n);
        if (size == 0 || n < o.min_dimension) continue;
        for (int m = 1; m <= 17; ++m) {
          const std::vector<double> x = mixed_points(o, n, m, 1000 * o.number + 31 * n + m);
          std::vector<long double> extended(m);
          std::vector<double> rounded(m);
          for (int k = 0; k < m; k += size) {
            const int count = m - k < size ? m - k : size;
            groups::evaluate(path, o, n, count, x.data() + k * n, extended.data() + k);
            groups::evaluate(path, o, n, count, x.data() + k * n, rounded.data() + k);
          }
          for (int k = 0; k < m; ++k) {
            const double *point = x.data() + k * n;
            ASSERT_TRUE(same_bits(extended[k], o.extended(n, point)))
                << o.label << " n=" << n << " point " << k << " of " << m << " on " << groups::name_of(path);
            ASSERT_TRUE(same_bits(rounded[k], o.twin(n, point)))
                << o.label << " n=" << n << " point " << k << " of " << m << " on " << groups::name_of(path);
          }
          ++checked;
        }
      }
    }
    // The chain-only objectives have groups on every path; the lanes add the
    // math objectives.
    EXPECT_GT(checked, 0) << groups::name_of(path);
  }
}

// A path without lanes leaves the math objectives and the hybrids to single
// calls, and a group never exceeds the largest one.
TEST(PointGroups, SizesFollowThePath) {
  for (const groups::Path path : groups::paths_of_this_cpu()) {
    for (int number = 1; number <= TOLVEX_OBJECTIVE_COUNT; ++number) {
      for (const int n : {1, 10, 11, 12, 23, 24, 1000}) {
        const int size = groups::group_size(path, number, n);
        EXPECT_LE(size, groups::kMaxGroup);
        if (path == groups::Path::chains && (number == 4 || number >= 9)) EXPECT_EQ(size, 0) << "F" << number;
        if (number == 5) EXPECT_EQ(size, 0);  // F5 keeps single calls
      }
    }
  }
}

}  // namespace
