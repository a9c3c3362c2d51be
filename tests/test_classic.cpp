// F1-F6: worked values and exact cases.
#include <cmath>
#include <limits>

#include "support.h"

using namespace tolvex_test;

namespace {
// One row pairs an objective with its own shift table. Passing that table as x makes every shifted
// component zero, which is where the function takes its minimum.
struct AtOptimum {
  const char *label;
  Objective f;
  const double *shift;
  long double value;
};
const AtOptimum kClassicOptima[] = {
    {"F1", Shifted_Sphere, sphere, -450},  {"F2", Schwefel_Problem, schwefel, -450},
    {"F3", Shifted_Rosenbrock, rosenbrock, 390}, {"F4", Shifted_Rastrigin, rastrigin, -330},
    {"F5", Shifted_Griewank, griewank, -180}, {"F6", Shifted_Ackley, ackley, -140},
};
using ClassicTables = TableGuard;
}  // namespace

TEST(Classic, OptimumValueIsTheBiasExactly) {
  for (const AtOptimum &c : kClassicOptima) {
    // 1000 is the full length of each shift table, so a larger n would read past its end.
    for (int n : {1, 2, 3, 10, 100, 999, 1000}) {
      EXPECT_TRUE(same_bits(c.f(n, c.shift), c.value)) << c.label << " n=" << n;
    }
  }
}

TEST_F(ClassicTables, AckleyAddsItsBiasInDouble) {
  // At the optimum the constant steps leave 4.440892098500626e-16; adding the
  // bias -140 in double rounds it away.
  f_bias[5] = 0.0;
  // With a zero bias the residue shows. Near 140 doubles are 2^-45 apart (about 2.8e-14), so the
  // residue vanishes there, whereas a 64-bit significand would keep it.
  EXPECT_TRUE(same_bits(Shifted_Ackley(10, ackley), widen(4.440892098500626e-16)));
  f_bias[5] = -140.0;
  EXPECT_TRUE(same_bits(Shifted_Ackley(10, ackley), -140.0L));
}

TEST_F(ClassicTables, RastriginTermAtHalfIsExact) {
  rastrigin[0] = 0.0;
  const double x[1] = {0.5};
  // cos(pi) = -1 in double: 10 + 0.25 + 10.
  EXPECT_TRUE(same_bits(Shifted_Rastrigin(1, x), 20.25L - 330.0L));
}

// With n = 0 no component may be read, hence the null pointers. F2 is absent because its smallest
// dimension is 1.
TEST(Classic, EmptyDimensionGivesBiasOrNaN) {
  EXPECT_TRUE(same_bits(Shifted_Sphere(0, nullptr), -450.0L));
  EXPECT_TRUE(same_bits(Shifted_Rastrigin(0, nullptr), -330.0L));
  EXPECT_TRUE(same_bits(Shifted_Griewank(0, nullptr), -180.0L));
  EXPECT_TRUE(same_bits(Shifted_Rosenbrock(0, nullptr), 390.0L));
  EXPECT_TRUE(std::isnan(Shifted_Ackley(0, nullptr)));  // 0 / 0
}

TEST_F(ClassicTables, SchwefelProblemTakesTheLargestAbsoluteComponent) {
  schwefel[0] = schwefel[1] = schwefel[2] = 0.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // x always holds three values, but only the first n count.
  struct Case {
    int n;
    std::array<double, 3> x;
    long double expected;
  } cases[] = {
      {1, {-2.5, 0, 0}, 2.5L - 450},
      {3, {3, -7, 5}, 7.0L - 450},
      {3, {nan, 1, 2}, 2.0L - 450},  // a NaN is replaced by the next component
      {3, {1, nan, 2}, 2.0L - 450},
  };
  for (const Case &c : cases) EXPECT_TRUE(same_bits(Schwefel_Problem(c.n, c.x.data()), c.expected));
}

TEST(Classic, RosenbrockSmallDimensions) {
  const double anything[1] = {12345.0};
  // One component forms no neighbouring pair, so the sum is empty and x has no influence.
  EXPECT_TRUE(same_bits(Shifted_Rosenbrock(1, anything), 390.0L));
  // Shifted components both -1, so Z = (0, 0): u = 0, v = -1.
  const double x[2] = {rosenbrock[0] - 1.0, rosenbrock[1] - 1.0};
  // The subtraction in x could round for some table values; the expected result holds only if the
  // shifted components are exactly -1.
  ASSERT_EQ(x[0] - rosenbrock[0], -1.0);
  ASSERT_EQ(x[1] - rosenbrock[1], -1.0);
  // 100 * 0^2 + (-1)^2 + 390 = 391.
  EXPECT_TRUE(same_bits(Shifted_Rosenbrock(2, x), 391.0L));
}

TEST_F(ClassicTables, SphereSquaresInExtendedPrecision) {
  // z = 1 + 2^-30: z*z = 1 + 2^-29 + 2^-60 needs 61 bits. Widened before
  // squaring, the 64-bit significand keeps the 2^-60 that double would drop.
  sphere[0] = 0.0;
  // Adding -450 would need bits from 2^8 down to 2^-60, more than 64, and would round the last one
  // away.
  f_bias[0] = 0.0;
  const double x[1] = {1.0 + 0x1p-30};
  EXPECT_TRUE(same_bits(Shifted_Sphere(1, x), 1.0L + 0x1p-29L + 0x1p-60L));
}

TEST_F(ClassicTables, WritesToTablesTakeEffectAtTheNextCall) {
  sphere[0] = 0.0;
  const double zero[1] = {0.0};
  EXPECT_TRUE(same_bits(Shifted_Sphere(1, zero), -450.0L));
  f_bias[0] = -400.0;
  EXPECT_TRUE(same_bits(Shifted_Sphere(1, zero), -400.0L));
  const double one[1] = {1.0};
  EXPECT_TRUE(same_bits(Shifted_Sphere(1, one), -399.0L));
}
