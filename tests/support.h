// Test helpers: bitwise comparison, the list of every exported function, and
// a guard that restores the library's tables after a test writes them.
#ifndef TOLVEX_TESTS_SUPPORT_H
#define TOLVEX_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tolvex.h"

namespace tolvex_test {

using Objective = long double (*)(int, const double *);
using DoubleTwin = double (*)(int, const double *);

inline std::uint64_t bits_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The 80 meaningful bits of an x87 long double; the 48 padding bits are not
// part of the value and are never compared.
struct Bits80 {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  bool operator==(const Bits80 &o) const { return significand == o.significand && sign_exponent == o.sign_exponent; }
};

inline Bits80 bits_of(long double v) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &v, sizeof raw);
  Bits80 b;
  std::memcpy(&b.significand, raw, 8);
  std::memcpy(&b.sign_exponent, raw + 8, 2);
  return b;
}

inline std::string hex(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%a", v);
  return s;
}
inline std::string hex(long double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%La", v);
  return s;
}

// A double literal carried into extended precision unchanged (a decimal
// literal with the L suffix would round the decimal to 64 bits instead).
inline long double widen(double v) { return v; }

// Bit-for-bit equality (+0 and -0 differ, NaNs compare by payload).
inline testing::AssertionResult same_bits(double actual, double expected) {
  if (bits_of(actual) == bits_of(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << hex(actual) << " != " << hex(expected);
}
inline testing::AssertionResult same_bits(long double actual, long double expected) {
  if (bits_of(actual) == bits_of(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << hex(actual) << " != " << hex(expected);
}

// Every objective with its twin and the smallest dimension it accepts.
struct ObjectiveInfo {
  const char *label;
  const char *name;
  Objective extended;
  DoubleTwin twin;
  int min_n;
};

inline const std::vector<ObjectiveInfo> &objectives() {
  static const std::vector<ObjectiveInfo> all = {
      {"F1", "Shifted_Sphere", Shifted_Sphere, Double_Shifted_Sphere, 0},
      {"F2", "Schwefel_Problem", Schwefel_Problem, Double_Schwefel_Problem, 1},
      {"F3", "Shifted_Rosenbrock", Shifted_Rosenbrock, Double_Shifted_Rosenbrock, 0},
      {"F4", "Shifted_Rastrigin", Shifted_Rastrigin, Double_Shifted_Rastrigin, 0},
      {"F5", "Shifted_Griewank", Shifted_Griewank, Double_Shifted_Griewank, 0},
      {"F6", "Shifted_Ackley", Shifted_Ackley, Double_Shifted_Ackley, 0},
      {"F7", "f_Schwefel2_22", f_Schwefel2_22, Double_f_Schwefel2_22, 0},
      {"F8", "f_Schwefel1_2", f_Schwefel1_2, Double_f_Schwefel1_2, 0},
      {"F9", "Extended_f_10", Extended_f_10, Double_Extended_f_10, 1},
      {"F10", "f_Bohachevsky", f_Bohachevsky, Double_f_Bohachevsky, 0},
      {"F11", "f_Schaffer", f_Schaffer, Double_f_Schaffer, 0},
      {"F12", "f_Hybrid_12", f_Hybrid_12, Double_f_Hybrid_12, 4},
      {"F13", "f_Hybrid_13", f_Hybrid_13, Double_f_Hybrid_13, 4},
      {"F14", "f_Hybrid_14", f_Hybrid_14, Double_f_Hybrid_14, 4},
      {"F15", "f_Hybrid_15", f_Hybrid_15, Double_f_Hybrid_15, 1},
      {"F16", "f_Hybrid_16new", f_Hybrid_16new, Double_f_Hybrid_16new, 2},
      {"F17", "f_Hybrid_17new", f_Hybrid_17new, Double_f_Hybrid_17new, 1},
      {"F18", "f_Hybrid_18new", f_Hybrid_18new, Double_f_Hybrid_18new, 1},
      {"F19", "f_Hybrid_19new", f_Hybrid_19new, Double_f_Hybrid_19new, 1},
  };
  return all;
}

// The unshifted kernels that take (n, x), with their smallest dimension.
struct KernelInfo {
  const char *name;
  Objective function;
  int min_n;
};

inline const std::vector<KernelInfo> &kernels() {
  static const std::vector<KernelInfo> all = {
      {"f_Schwefel2_22NoDesplazamiento", f_Schwefel2_22NoDesplazamiento, 0},
      {"Extended_f_10NoDesplazamiento", Extended_f_10NoDesplazamiento, 1},
      {"f_BohachevskyNoDesplazamiento", f_BohachevskyNoDesplazamiento, 0},
  };
  return all;
}

// The fourteen tables in their canonical order.
struct TableInfo {
  const char *name;
  double *data;
  int length;
};

inline const std::vector<TableInfo> &tables() {
  static const std::vector<TableInfo> all = {
      {"sphere", sphere, 1000}, {"schwefel", schwefel, 1000}, {"rosenbrock", rosenbrock, 1000},
      {"rastrigin", rastrigin, 1000}, {"griewank", griewank, 1000}, {"ackley", ackley, 1000},
      {"f7", f7, 1000}, {"f8", f8, 1000}, {"f9", f9, 1000}, {"f10", f10, 1000},
      {"f11", f11, 1000}, {"f15", f15, 1000}, {"f19", f19, 1000}, {"f_bias", f_bias, 6},
  };
  return all;
}

// Snapshots every table and restores it when the test ends, so tests that
// write tables leave the library as they found it.
class TableGuard : public testing::Test {
 protected:
  void SetUp() override {
    for (const TableInfo &t : tables()) saved_.emplace_back(t.data, t.data + t.length);
  }
  void TearDown() override {
    for (std::size_t k = 0; k < tables().size(); ++k) {
      std::memcpy(tables()[k].data, saved_[k].data(), saved_[k].size() * sizeof(double));
    }
  }

 private:
  std::vector<std::vector<double>> saved_;
};

// A deterministic point with components uniform in [lo, hi].
inline std::vector<double> random_point(int n, double lo, double hi, std::uint64_t seed) {
  std::vector<double> x(static_cast<std::size_t>(n > 0 ? n : 0));
  for (double &v : x) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    v = lo + (hi - lo) * static_cast<double>(seed >> 11) * 0x1p-53;
  }
  return x;
}

}  // namespace tolvex_test

#endif  // TOLVEX_TESTS_SUPPORT_H
