// The exported functions and tables as lists, for tests and tools that
// walk all of them. No test framework here.
#ifndef TOLVEX_COMMON_CATALOG_H
#define TOLVEX_COMMON_CATALOG_H

#include <cstdint>
#include <string>
#include <vector>

#include "hybrid_splits.h"
#include "tolvex.h"

namespace tolvex::catalog {

using Objective = long double (*)(int, const double *);
using DoubleTwin = double (*)(int, const double *);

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

// A deterministic point with components uniform in [lo, hi].
inline std::vector<double> random_point(int n, double lo, double hi, std::uint64_t seed) {
  std::vector<double> x(static_cast<std::size_t>(n > 0 ? n : 0));
  for (double &v : x) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    v = lo + (hi - lo) * static_cast<double>(seed >> 11) * 0x1p-53;
  }
  return x;
}

// A hybrid's split written per position, as a reference: component j of v
// (less the recipe's pre-shift) goes to the even array when j < 2m and j is
// even, to the odd array when j < 2m and odd, and else to the major array.
// m is formed here in integers (n/4 or n/2), not from the double product.
struct SplitParts {
  std::vector<double> even, odd;
};

inline SplitParts split_reference(const std::vector<double> &v, const tolvex::hybrid::Split &s) {
  const int n = static_cast<int>(v.size());
  const int m = s.p == 0.5 ? n / 2 : n / 4;
  SplitParts parts;
  for (int j = 0; j < n; ++j) {
    double value = s.pre_shift != nullptr ? v[j] - s.pre_shift[j] : v[j];
    bool to_even = j < 2 * m ? j % 2 == 0 : s.major == tolvex::hybrid::Major::Even;
    (to_even ? parts.even : parts.odd).push_back(value);
  }
  return parts;
}

// Where an objective takes its minimum at dimension n, from the current
// tables: the shift vector, or for the f10-based hybrids zeros where the f10
// kernel reads and the component's shift entries where the component reads.
inline std::vector<double> optimum_point(const std::string &label, int n) {
  // The f10-based hybrids and their component's shift vector.
  static const std::pair<int, const double *> hybrids[] = {
      {12, sphere}, {13, rosenbrock}, {14, rastrigin}, {16, sphere}, {17, rosenbrock}, {18, rastrigin},
  };
  static const std::pair<const char *, const double *> shifted[] = {
      {"F1", sphere}, {"F2", schwefel}, {"F3", rosenbrock}, {"F4", rastrigin}, {"F5", griewank},
      {"F6", ackley}, {"F7", f7}, {"F8", f8}, {"F9", f9}, {"F10", f10}, {"F11", f11}, {"F15", f15}, {"F19", f19},
  };
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  for (const auto &s : shifted) {
    if (label == s.first) x.assign(s.second, s.second + n);
  }
  for (const auto &[number, shift] : hybrids) {
    if (label != "F" + std::to_string(number)) continue;
    // Mark each position with its index, split, and put the component's
    // shift entries where the odd array's positions landed.
    std::vector<double> position(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) position[j] = j;
    std::vector<double> odd = split_reference(position, tolvex::hybrid::split_of(number)).odd;
    for (std::size_t k = 0; k < odd.size(); ++k) x[static_cast<std::size_t>(odd[k])] = shift[k];
  }
  return x;
}

}  // namespace tolvex::catalog

#endif  // TOLVEX_COMMON_CATALOG_H
