// Properties every exported function shares: the Double_ twins, the
// dimension range, read-only input and repeatable results.
#include <climits>
#include <cmath>

#include "support.h"

using namespace tolvex_test;

namespace {
// Keeps the listed sizes from min_n up, in ascending order: min_n = 2 drops 0 and 1 and leaves
// eleven. The list ends at 1000, the largest dimension in range.
std::vector<int> dimensions_from(int min_n) {
  std::vector<int> out;
  for (int n : {0, 1, 2, 3, 4, 5, 7, 10, 31, 100, 500, 999, 1000}) {
    if (n >= min_n) out.push_back(n);
  }
  return out;
}
}  // namespace

TEST(Contract, TwinIsTheExtendedResultRoundedToNearest) {
  for (const ObjectiveInfo &o : objectives()) {
    for (int n : dimensions_from(o.min_n)) {
      for (double scale : {1e-3, 1.0, 100.0, 1e6}) {
        // The seed depends on n alone (n = 10 gives 317), so a failing case can be rebuilt from
        // its message and the scale.
        std::vector<double> x = random_point(n, -scale, scale, static_cast<std::uint64_t>(n) * 31 + 7);
        long double ext = o.extended(n, x.data());
        EXPECT_TRUE(same_bits(o.twin(n, x.data()), static_cast<double>(ext))) << o.label << " n=" << n;
      }
    }
  }
}

TEST(Contract, OutOfRangeDimensionGivesNaNWithoutReading) {
  // A null x proves nothing is read: reading it would crash.
  for (const ObjectiveInfo &o : objectives()) {
    for (int n : {INT_MIN, -1000000, -1, o.min_n - 1, 1001, 1002, 1000000, INT_MAX}) {
      // Guards the null pointer: if a listed n were valid for this function, the call would read x
      // and crash.
      if (n >= o.min_n && n <= 1000) continue;
      EXPECT_TRUE(std::isnan(o.extended(n, nullptr))) << o.label << " n=" << n;
      EXPECT_TRUE(std::isnan(o.twin(n, nullptr))) << o.label << " n=" << n;
    }
  }
  for (const KernelInfo &k : kernels()) {
    for (int n : {INT_MIN, -1, k.min_n - 1, 1001, INT_MAX}) {
      if (n >= k.min_n && n <= 1000) continue;
      EXPECT_TRUE(std::isnan(k.function(n, nullptr))) << k.name << " n=" << n;
    }
  }
}

TEST(Contract, EmptyVectorsReadNothing) {
  // Where n = 0 is in range, the value comes without touching x.
  for (const ObjectiveInfo &o : objectives()) {
    // F6 is exempt from the check at n = 0. Wrapping the label in std::string compares its
    // characters, not a pointer.
    if (o.min_n == 0 && std::string(o.label) != "F6") EXPECT_FALSE(std::isnan(o.extended(0, nullptr))) << o.label;
  }
  for (const KernelInfo &k : kernels()) {
    if (k.min_n == 0) EXPECT_FALSE(std::isnan(k.function(0, nullptr))) << k.name;
  }
}

TEST(Contract, InputIsUnchangedAndResultsRepeat) {
  for (const ObjectiveInfo &o : objectives()) {
    // Starts at 1 even where 0 is allowed, because x[0] is written below and an empty vector has
    // no such element.
    for (int n : dimensions_from(std::max(o.min_n, 1))) {
      std::vector<double> x = random_point(n, -50, 50, static_cast<std::uint64_t>(n) + 3);
      x[0] = -0.0;  // the sign of zero must survive too
      const std::vector<double> before = x;
      long double first = o.extended(n, x.data());
      long double second = o.extended(n, x.data());
      EXPECT_TRUE(same_bits(first, second)) << o.label << " n=" << n;
      EXPECT_TRUE(same_bits(o.twin(n, x.data()), o.twin(n, x.data()))) << o.label;
      // Compares bits because -0.0 == 0.0 would hide a lost sign. ASSERT stops at the first
      // changed component instead of reporting up to 1000.
      for (int i = 0; i < n; ++i) ASSERT_EQ(bits_of(x[i]), bits_of(before[i])) << o.label << " x[" << i << "]";
    }
  }
}
