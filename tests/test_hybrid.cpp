// F12-F19: the interleaved split, the components, the checks.
#include <cmath>
#include <limits>

#include "support.h"

using namespace tolvex_test;

namespace {
using HybridTables = TableGuard;

// Copies the chosen components in the order of the index list. Indices are not checked, so each
// must be below x.size().
std::vector<double> pick(const std::vector<double> &x, std::initializer_list<int> index) {
  std::vector<double> out;
  for (int i : index) out.push_back(x[i]);
  return out;
}
int size(const std::vector<double> &v) { return static_cast<int>(v.size()); }
}  // namespace

TEST(Hybrid, SplitExamples) {
  std::vector<double> x = random_point(10, -3, 3, 11);

  // F14, n = 10: m = 2, E = (x0, x2), O = (x1, x3, x4, ..., x9).
  std::vector<double> e = pick(x, {0, 2});
  std::vector<double> o = pick(x, {1, 3, 4, 5, 6, 7, 8, 9});
  // The component's bias is removed before the two parts are added. The comparison is bit for bit,
  // so the grouping matters: adding the parts first could round differently.
  Extended f14 = extended_from(Extended_f_10NoDesplazamiento(2, e.data())) + (extended_from(Shifted_Rastrigin(8, o.data())) - (-330.0));
  EXPECT_TRUE(same_bits(f_Hybrid_14(10, x.data()), f14));

  // F18, n = 10: E = (x0, x2, x4, ..., x9), O = (x1, x3).
  e = pick(x, {0, 2, 4, 5, 6, 7, 8, 9});
  o = pick(x, {1, 3});
  // The same two components as F14 with the sizes exchanged: eight values now go to the f10 kernel
  // and two to Rastrigin.
  Extended f18 = extended_from(Extended_f_10NoDesplazamiento(8, e.data())) + (extended_from(Shifted_Rastrigin(2, o.data())) - (-330.0));
  EXPECT_TRUE(same_bits(f_Hybrid_18new(10, x.data()), f18));

  // F16, n = 5: p = 0.5, m = 2, E = (x0, x2), O = (x1, x3, x4).
  e = pick(x, {0, 2});
  o = pick(x, {1, 3, 4});
  Extended f16 = extended_from(Extended_f_10NoDesplazamiento(2, e.data())) + (extended_from(Shifted_Sphere(3, o.data())) - (-450.0));
  EXPECT_TRUE(same_bits(f_Hybrid_16new(5, x.data()), f16));
}

TEST(Hybrid, EveryHybridFollowsItsSplitTable) {
  // One row per hybrid: the component that takes the E part, the one that takes the O part, and
  // the bias to remove from the latter.
  struct Row {
    int number;
    Objective hybrid;
    Objective on_even, on_odd;
    int bias;  // f_bias entry removed, or -1
  } rows[] = {
      {12, f_Hybrid_12, Extended_f_10NoDesplazamiento, Shifted_Sphere, 0},
      {13, f_Hybrid_13, Extended_f_10NoDesplazamiento, Shifted_Rosenbrock, 2},
      {14, f_Hybrid_14, Extended_f_10NoDesplazamiento, Shifted_Rastrigin, 3},
      {15, f_Hybrid_15, f_BohachevskyNoDesplazamiento, f_Schwefel2_22NoDesplazamiento, -1},
      {16, f_Hybrid_16new, Extended_f_10NoDesplazamiento, Shifted_Sphere, 0},
      {17, f_Hybrid_17new, Extended_f_10NoDesplazamiento, Shifted_Rosenbrock, 2},
      {18, f_Hybrid_18new, Extended_f_10NoDesplazamiento, Shifted_Rastrigin, 3},
      {19, f_Hybrid_19new, f_BohachevskyNoDesplazamiento, f_Schwefel2_22NoDesplazamiento, -1},
  };
  for (const Row &r : rows) {
    // The sizes sit on and beside multiples of four, where the length of the shorter part changes:
    // in F12, n = 7 gives m = 1 and n = 8 gives m = 2.
    for (int n : {4, 5, 7, 8, 9, 33, 100, 997, 1000}) {
      std::vector<double> x = random_point(n, -1, 1, 1000 + n);
      SplitParts parts = split_reference(x, tolvex::hybrid::split_of(r.number));
      Extended f1 = extended_from(r.on_even(size(parts.even), parts.even.data()));
      Extended f2 = extended_from(r.on_odd(size(parts.odd), parts.odd.data()));
      // Only the O part can carry a bias. The -1 rows use the unshifted Schwefel kernel, and the
      // test on the sign keeps -1 from being used as an index.
      if (r.bias >= 0) f2 -= f_bias[r.bias];
      EXPECT_TRUE(same_bits(r.hybrid(n, x.data()), f1 + f2)) << "F" << r.number << " n=" << n;
    }
  }
}

TEST(Hybrid, CraftedZeroOfF12) {
  // With n = 8, m = 2, so E = (x0, x2) = (0, 0) and the f10 part is 0. O = (x1, x3, ..., x7) is
  // sphere[0] to sphere[5] in order, because the component shifts by position in O, not in x. The
  // sphere part is then just its bias, -450, which the hybrid removes.
  const double x[8] = {0, sphere[0], 0, sphere[1], sphere[2], sphere[3], sphere[4], sphere[5]};
  EXPECT_TRUE(same_bits(f_Hybrid_12(8, x), 0.0L));
}

TEST(Hybrid, SmallDimensionsReduceToTheF10Kernel) {
  std::vector<double> x = random_point(7, -2, 2, 5);
  for (int n = 1; n <= 3; ++n) {  // m = 0: O is empty and its bias is removed exactly
    long double kernel = Extended_f_10NoDesplazamiento(n, x.data());
    EXPECT_TRUE(same_bits(f_Hybrid_17new(n, x.data()), kernel)) << n;
    EXPECT_TRUE(same_bits(f_Hybrid_18new(n, x.data()), kernel)) << n;
  }
  for (int n = 4; n <= 7; ++n) {  // m = 1: the f10 part is f_10(x0, x0)
    // O is x1 to x(n-1): three values for n = 4, six for n = 7.
    std::vector<double> o(x.begin() + 1, x.begin() + n);
    // The cyclic kernel closes the ring from the last component to the first, so a single
    // component is paired with itself.
    Extended f10_part = extended_from(f_10(x[0], x[0]));
    EXPECT_TRUE(same_bits(f_Hybrid_12(n, x.data()), f10_part + (extended_from(Shifted_Sphere(n - 1, o.data())) + 450.0)));
    EXPECT_TRUE(
        same_bits(f_Hybrid_13(n, x.data()), f10_part + (extended_from(Shifted_Rosenbrock(n - 1, o.data())) - 390.0)));
    EXPECT_TRUE(
        same_bits(f_Hybrid_14(n, x.data()), f10_part + (extended_from(Shifted_Rastrigin(n - 1, o.data())) + 330.0)));
  }
}

TEST(Hybrid, PreShiftedHybridsAtTheirShiftVector) {
  for (int n : {4, 5, 10, 1000}) {
    // Subtracting the shift vector from itself gives Z = 0, where both kernels are 0 as long as
    // the Schwefel part is not empty.
    EXPECT_TRUE(same_bits(f_Hybrid_15(n, f15), 0.0L)) << n;
    EXPECT_TRUE(same_bits(f_Hybrid_19new(n, f19), 0.0L)) << n;
  }
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(same_bits(f_Hybrid_15(n, f15), 0.0L)) << n;    // E empty, O = Z = 0
    EXPECT_TRUE(same_bits(f_Hybrid_19new(n, f19), 1.0L)) << n;  // the empty Schwefel part is 1
  }
}

TEST(Hybrid, PreShiftedHybridsSmallDimensions) {
  std::vector<double> x = random_point(7, -5, 5, 21);
  for (int n = 1; n <= 7; ++n) {
    std::vector<double> z15(n), z19(n);
    for (int i = 0; i < n; ++i) {
      // The shift is applied by index in x, before the split, unlike the shifted components of F12
      // to F14, which shift by position within O.
      z15[i] = x[i] - f15[i];
      z19[i] = x[i] - f19[i];
    }
    if (n <= 3) {
      // The 0.0L is the Bohachevsky part of an empty E, so all n components go to the Schwefel
      // kernel.
      EXPECT_TRUE(same_bits(f_Hybrid_15(n, x.data()), 0.0L + f_Schwefel2_22NoDesplazamiento(n, z15.data())));
      // Here the split is the other way round: E holds everything and the empty Schwefel part adds
      // its empty product, 1.
      EXPECT_TRUE(same_bits(f_Hybrid_19new(n, x.data()), extended_from(f_BohachevskyNoDesplazamiento(n, z19.data())) + 1.0));
    } else {
      // m = 1: E = (Z0) contributes 0, O is everything else.
      EXPECT_TRUE(same_bits(f_Hybrid_15(n, x.data()), 0.0L + f_Schwefel2_22NoDesplazamiento(n - 1, z15.data() + 1)));
    }
  }
  // F19, n = 4: E = (Z0, Z2, Z3), O = (Z1) contributes 2 |Z1|.
  std::vector<double> z(4);
  for (int i = 0; i < 4; ++i) z[i] = x[i] - f19[i];
  const double e[3] = {z[0], z[2], z[3]};
  // For one component the Schwefel sum and product are both |Z1|, hence the factor 2.
  Extended expected = extended_from(f_BohachevskyNoDesplazamiento(3, e)) + Extended(2.0) * std::fabs(z[1]);
  EXPECT_TRUE(same_bits(f_Hybrid_19new(4, x.data()), expected));
}

TEST_F(HybridTables, WritingSphereMovesF12AndF16) {
  std::vector<double> x = random_point(8, -1, 1, 3);
  // Both baselines must be taken before the table is written. The body does not put sphere[0] back
  // itself.
  long double f12 = f_Hybrid_12(8, x.data());
  long double f16 = f_Hybrid_16new(8, x.data());
  sphere[0] += 0.5;  // the sphere part reads it for O[0] = x[1]
  EXPECT_FALSE(same_bits(f_Hybrid_12(8, x.data()), f12));
  EXPECT_FALSE(same_bits(f_Hybrid_16new(8, x.data()), f16));
}
