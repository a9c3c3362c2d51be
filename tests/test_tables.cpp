// The shift vectors and the bias table: the data that defines the benchmark.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support.h"

using namespace tolvex_test;

namespace {

struct VectorProperties {
  const double *data;
  const char *name;
  double lo, hi;
  bool seven_digits;
  std::array<double, 4> pinned;  // entries 0, 1, 2 and 999
};

const VectorProperties kVectors[] = {
    {sphere, "sphere", -100, 100, false,
     {97.24993590965357, 77.06098501613457, -19.03114880399589, -52.37253286863172}},
    {schwefel, "schwefel", -100, 0, false,
     {-26.887898840676314, -4.909030414547971, -56.826025406333336, -99.9569896430567}},
    {rosenbrock, "rosenbrock", -90, 90, false,
     {-75.42752833631761, -35.73170156618568, -57.595644049928964, 85.15693733816968}},
    {rastrigin, "rastrigin", -5, 5, false,
     {3.8465943598559065, 4.323622057438314, -2.8216293695413466, -4.98355304166747}},
    {griewank, "griewank", -600, 600, false,
     {540.1551421766105, -322.63378371085463, 128.2111002501439, 549.8571514888881}},
    {ackley, "ackley", -30, 30, false,
     {27.007757108830525, -16.13168918554273, 6.410555012507196, 27.492857574444407}},
    {f7, "f7", -5, 5, true, {3.699709, 4.351871, -3.963818, -1.370547}},
    {f8, "f8", -32, 32, true, {-7.704335, 5.358916, -25.79697, -30.42336}},
    {f9, "f9", -50, 50, true, {-11.39197, 36.7457, -16.14138, 39.53202}},
    {f10, "f10", -7, 7, true, {-6.57174, -2.569351, -4.693453, 3.665764}},
    {f11, "f11", -50, 50, true, {18.87532, -19.06411, -33.4045, -8.061973}},
    {f15, "f15", -5, 5, true, {3.30786, 0.8655789, 2.667253, 1.663338}},
    {f19, "f19", -5, 5, true, {-3.592822, -2.433843, 3.396891, 3.680312}},
};

}  // namespace

TEST(BiasTable, HoldsTheSixBiasesInOrder) {
  const double expected[TOLVEX_BIAS_COUNT] = {-450, -450, 390, -330, -180, -140};
  for (int i = 0; i < TOLVEX_BIAS_COUNT; ++i) EXPECT_TRUE(same_bits(f_bias[i], expected[i])) << i;
  EXPECT_EQ(sizeof f_bias, 6 * sizeof(double));
}

TEST(ShiftVectors, AreThousandEntriesEach) {
  EXPECT_EQ(sizeof sphere, 1000 * sizeof(double));
  EXPECT_EQ(sizeof f19, 1000 * sizeof(double));
  EXPECT_EQ(TOLVEX_MAX_DIMENSION, 1000);
}

TEST(ShiftVectors, PinnedEntriesAreExact) {
  const int index[4] = {0, 1, 2, 999};
  for (const VectorProperties &v : kVectors) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_TRUE(same_bits(v.data[index[j]], v.pinned[j])) << v.name << "[" << index[j] << "]";
    }
  }
}

TEST(ShiftVectors, EntriesLieWithinBounds) {
  for (const VectorProperties &v : kVectors) {
    for (int i = 0; i < 1000; ++i) {
      ASSERT_TRUE(v.data[i] >= v.lo && v.data[i] <= v.hi) << v.name << "[" << i << "] = " << v.data[i];
    }
  }
}

TEST(ShiftVectors, EverySchwefelEntryIsNegative) {
  for (int i = 0; i < 1000; ++i) ASSERT_LT(schwefel[i], 0.0) << i;
}

TEST(ShiftVectors, SevenDigitVectorsHoldSevenSignificantDigits) {
  // The double nearest to a decimal of at most 7 significant digits survives
  // a trip through that decimal unchanged; a full-precision double does not.
  int full_precision_entries = 0;
  for (const VectorProperties &v : kVectors) {
    for (int i = 0; i < 1000; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "%.6e", v.data[i]);
      bool seven = std::strtod(text, nullptr) == v.data[i];
      if (v.seven_digits) {
        ASSERT_TRUE(seven) << v.name << "[" << i << "] = " << hex(v.data[i]);
      } else if (!seven) {
        ++full_precision_entries;
      }
    }
  }
  EXPECT_GT(full_precision_entries, 5900);  // the six full-precision vectors really are full
}

TEST(ShiftVectors, GriewankIsTwentyTimesAckley) {
  for (int i = 0; i < 1000; ++i) {
    // 20 x a double is exact in the 64-bit significand.
    long double exact = 20.0L * static_cast<long double>(ackley[i]);
    ASSERT_LT(std::fabs(static_cast<long double>(griewank[i]) - exact), 3e-13L) << i;
  }
}

TEST(ShiftVectors, EntriesSpreadEvenlyOverTheBounds) {
  // Each hundredth of the range holds ten entries (within one: a pinned
  // entry may share a stratum), so the deciles are evenly spaced.
  for (const VectorProperties &v : kVectors) {
    std::array<int, 100> per_hundredth{};
    for (int i = 0; i < 1000; ++i) {
      int k = std::min(99, static_cast<int>((v.data[i] - v.lo) / (v.hi - v.lo) * 100));
      ++per_hundredth[k];
    }
    for (int k = 0; k < 100; ++k) EXPECT_NEAR(per_hundredth[k], 10, 1) << v.name << " hundredth " << k;
  }
}

TEST(ShiftVectors, FingerprintOfAllTableBitsIsPinned) {
  // FNV-1a over the 64-bit patterns of all 13,006 values, in the order of the
  // header. Any change to any entry changes it. If you change the data on
  // purpose, regenerate with tools/gen_shift_vectors.cpp and update this value.
  std::uint64_t h = 0xCBF29CE484222325ULL;
  std::size_t count = 0;
  for (const TableInfo &t : tables()) {
    for (int i = 0; i < t.length; ++i, ++count) {
      std::uint64_t b = bits_of(t.data[i]);
      for (int byte = 0; byte < 8; ++byte) h = (h ^ ((b >> (8 * byte)) & 0xFF)) * 0x100000001B3ULL;
    }
  }
  EXPECT_EQ(count, 13006u);
  EXPECT_EQ(h, 0x27cd4e9fbf71901dULL) << std::hex << "fingerprint 0x" << h;
}
