// F7-F11 and the unshifted kernels: worked values and exact cases.
#include <cmath>
#include <limits>

#include "support.h"

using namespace tolvex_test;

namespace {
using FurtherTables = TableGuard;
}

TEST(Further, ZeroAtTheOptimum) {
  const struct {
    const char *label;
    Objective f;
    const double *shift;
  } cases[] = {
      {"F7", f_Schwefel2_22, f7}, {"F8", f_Schwefel1_2, f8}, {"F9", Extended_f_10, f9},
      {"F10", f_Bohachevsky, f10}, {"F11", f_Schaffer, f11},
  };
  const std::vector<double> zeros(1000, 0.0);
  for (int n : {1, 2, 3, 10, 1000}) {
    for (const auto &c : cases) EXPECT_TRUE(same_bits(c.f(n, c.shift), 0.0L)) << c.label << " n=" << n;
    for (const KernelInfo &k : kernels()) EXPECT_TRUE(same_bits(k.function(n, zeros.data()), 0.0L)) << k.name;
  }
}

TEST(Further, PairwiseKernelWorkedValues) {
  const struct {
    double a, b, expected;
  } cases[] = {
      {0, 0, 0},                                  // pow(0, 0.25) = 0
      {1, 0, 1.068840563856158},                  // sin(50)^2 + 1
      {0, 1, 1.068840563856158},
      {1, 1, 1.2279953847022944},
  };
  for (const auto &c : cases) EXPECT_TRUE(same_bits(f_10(c.a, c.b), static_cast<long double>(c.expected)));
}

TEST(Further, CyclicKernelSmallDimensions) {
  const double one[1] = {1};
  EXPECT_TRUE(same_bits(Extended_f_10NoDesplazamiento(1, one), widen(1.2279953847022944)));  // f_10(1, 1)
  const double pair[2] = {1, 0};
  EXPECT_TRUE(same_bits(Extended_f_10NoDesplazamiento(2, pair), widen(2.137681127712316)));
}

TEST(Further, CyclicSumRoundsEachExtendedAdditionToDouble) {
  // The running sum is a double, but each addition is formed in extended
  // precision first: a double rounding, which differs from a plain double
  // addition when the exact sum lies just beside a tie. Search inputs of
  // mixed scales until one addition is such a case, then check that the
  // kernel follows the double rounding (40 cases: the kernel adds in double
  // where that provably gives the same result, and must not take a tie case
  // for one).
  std::uint64_t seed = 7;
  int found = 0;
  for (int trial = 0; trial < 400000 && found < 40; ++trial) {
    std::vector<double> x = random_point(3, -1, 1, ++seed);
    x[1] *= 1e-9;
    x[2] *= 1e-9;
    double v01 = static_cast<double>(f_10(x[0], x[1]));
    double v12 = static_cast<double>(f_10(x[1], x[2]));
    double v20 = static_cast<double>(f_10(x[2], x[0]));
    double s_extended = static_cast<double>(Extended(v12) + v01);
    s_extended = static_cast<double>(Extended(v20) + s_extended);
    double s_plain = v20 + (v12 + v01);
    if (s_extended == s_plain) continue;
    ++found;
    EXPECT_TRUE(same_bits(Extended_f_10NoDesplazamiento(3, x.data()), static_cast<long double>(s_extended)));
    // F9 is the same sum over shifted components.
    std::vector<double> shifted = {x[0] + f9[0], x[1] + f9[1], x[2] + f9[2]};
    for (int i = 0; i < 3; ++i) x[i] = shifted[i] - f9[i];
    v01 = static_cast<double>(f_10(x[0], x[1]));
    v12 = static_cast<double>(f_10(x[1], x[2]));
    v20 = static_cast<double>(f_10(x[2], x[0]));
    s_extended = static_cast<double>(Extended(v20) + static_cast<double>(Extended(v12) + v01));
    EXPECT_TRUE(same_bits(Extended_f_10(3, shifted.data()), static_cast<long double>(s_extended)));
  }
  EXPECT_EQ(found, 40) << "too few double-rounding cases found";
}

TEST(Further, SchafferFormsOpenPairs) {
  const double x[2] = {f11[0] + 1.0, f11[1]};
  ASSERT_EQ(x[0] - f11[0], 1.0);
  EXPECT_TRUE(same_bits(f_Schaffer(2, x), widen(1.068840563856158)));
  EXPECT_TRUE(same_bits(f_Schaffer(1, x), 0.0L));
  EXPECT_TRUE(same_bits(f_Schaffer(0, nullptr), 0.0L));
  // Three components: two pairs and no closing pair, summed in extended.
  const double y[3] = {f11[0] + 1.0, f11[1], f11[2] + 1.0};
  ASSERT_EQ(y[2] - f11[2], 1.0);
  long double t = f_10(1, 0);
  EXPECT_TRUE(same_bits(f_Schaffer(3, y), t + t));
}

TEST(Further, SchwefelKernelValues) {
  const struct {
    std::vector<double> x;
    long double expected;
  } cases[] = {
      {{}, 1.0L},  // empty sum 0 plus empty product 1
      {{1, -2, 3}, 12.0L},
      {{0.5, 4}, 6.5L},
      {{-0.0}, 0.0L},
  };
  for (const auto &c : cases) {
    const double *x = c.x.empty() ? nullptr : c.x.data();
    EXPECT_TRUE(same_bits(f_Schwefel2_22NoDesplazamiento(static_cast<int>(c.x.size()), x), c.expected));
  }
  EXPECT_TRUE(same_bits(f_Schwefel2_22(0, nullptr), 1.0L));
}

TEST(Further, Schwefel2_22ProductZeroLeavesTheSum) {
  std::vector<double> x(f7, f7 + 8);
  Extended expected = 0.0;
  for (int i = 0; i < 8; ++i) {
    if (i != 3) x[i] += 1.5;
    expected += std::fabs(x[i] - f7[i]);
  }
  EXPECT_TRUE(same_bits(f_Schwefel2_22(8, x.data()), expected));
}

TEST(Further, Schwefel2_22ProductLeavesTheDoubleRange) {
  std::vector<double> x(400, 100.0);  // every |x_i - f7_i| >= 95
  long double v = f_Schwefel2_22(400, x.data());
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_GT(v, 1e399L);
  EXPECT_EQ(Double_f_Schwefel2_22(400, x.data()), std::numeric_limits<double>::infinity());
}

TEST(Further, Schwefel1_2SumsSquaredPrefixSums) {
  const double x[3] = {f8[0] + 1.0, f8[1] + 1.0, f8[2] + 1.0};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(x[i] - f8[i], 1.0);
  EXPECT_TRUE(same_bits(f_Schwefel1_2(3, x), 14.0L));  // 1 + 4 + 9
  EXPECT_TRUE(same_bits(f_Schwefel1_2(0, nullptr), 0.0L));
}

TEST(Further, BohachevskyValues) {
  const double x[2] = {0, 1};
  EXPECT_TRUE(same_bits(f_BohachevskyNoDesplazamiento(2, x), 2.0L));  // t1 = 2, both cosines 1
  const double any[1] = {3.25};
  EXPECT_TRUE(same_bits(f_BohachevskyNoDesplazamiento(1, any), 0.0L));
  EXPECT_TRUE(same_bits(f_Bohachevsky(1, any), 0.0L));
  EXPECT_TRUE(same_bits(f_Bohachevsky(0, nullptr), 0.0L));
  EXPECT_TRUE(same_bits(f_BohachevskyNoDesplazamiento(0, nullptr), 0.0L));
}

TEST(Further, BohachevskyAddsItsTwoTermsSeparately) {
  // Adding t1 and t2 to the extended sum one by one keeps bits that one
  // double addition t1 + t2 would round away; check against both orders.
  std::vector<double> x = random_point(2, -3, 3, 99);
  double a = x[0], b = x[1];
  double t1 = a * a + (b + b) * b;
  double t2 = 0.7 - (std::cos(a * 9.42477796076938) * 0.3 + std::cos(12.566370614359172 * b) * 0.4);
  Extended separately = (Extended(0.0) + t1) + t2;
  EXPECT_TRUE(same_bits(f_BohachevskyNoDesplazamiento(2, x.data()), separately));
  EXPECT_FALSE(same_bits(tolvex::to_long_double(separately), static_cast<long double>(t1 + t2)));
}
