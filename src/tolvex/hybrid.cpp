// F12-F19: hybrids that deal the input's components out to two functions.
//
// The interleaved split: with m = floor(n * p), E[i] = v[2i] and O[i] = v[2i+1]
// for i < m, and the tail v[2m..n-1] is appended to the major array from its
// index m. The components are called through their exported entry points
// (never inlined here), so an interposed component is the one evaluated.
#include <cmath>

#include "internal.h"

using tolvex::dimension_ok;
using tolvex::invalid;
using tolvex::kMaxDimension;

namespace {

enum class Major { Even, Odd };

// m = floor(n * p), the product formed in double. n >= 0 here, so the
// truncating conversion is the floor and no call to floor() is needed.
inline int minor_count(int n, double p) { return static_cast<int>(static_cast<double>(n) * p); }

// Splits v[0..n-1] (each entry shifted by t, when t is given) into even and
// odd arrays; returns m. The major array receives n - m entries.
inline int split(int n, const double *v, const double *t, double p, Major major, double *even, double *odd) {
  int m = minor_count(n, p);
  for (int i = 0; i < m; ++i) {
    even[i] = t != nullptr ? v[2 * i] - t[2 * i] : v[2 * i];
    odd[i] = t != nullptr ? v[2 * i + 1] - t[2 * i + 1] : v[2 * i + 1];
  }
  double *tail = major == Major::Even ? even : odd;
  for (int j = 2 * m; j < n; ++j) {
    tail[m + (j - 2 * m)] = t != nullptr ? v[j] - t[j] : v[j];
  }
  return m;
}

struct Lengths {
  int even;
  int odd;
};

inline Lengths lengths(int n, int m, Major major) {
  return major == Major::Even ? Lengths{n - m, m} : Lengths{m, n - m};
}

}  // namespace

long double f_Hybrid_12(int n, const double *x) {
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = lengths(n, split(n, x, nullptr, 0.25, Major::Odd, even, odd), Major::Odd);
  long double f1 = Extended_f_10NoDesplazamiento(len.even, even);
  long double f2 = Shifted_Sphere(len.odd, odd) - f_bias[0];
  if (!(f1 >= 0.0L) || !(f2 >= 0.0L)) return invalid();
  return f1 + f2;
}

long double f_Hybrid_13(int n, const double *x) {
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = lengths(n, split(n, x, nullptr, 0.25, Major::Odd, even, odd), Major::Odd);
  long double f1 = Extended_f_10NoDesplazamiento(len.even, even);
  long double f2 = Shifted_Rosenbrock(len.odd, odd) - f_bias[2];
  return f1 + f2;
}

long double f_Hybrid_14(int n, const double *x) {
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = lengths(n, split(n, x, nullptr, 0.25, Major::Odd, even, odd), Major::Odd);
  long double f1 = Extended_f_10NoDesplazamiento(len.even, even);
  long double f2 = Shifted_Rastrigin(len.odd, odd) - f_bias[3];
  return f1 + f2;
}

long double f_Hybrid_15(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  // The whole input is shifted by f15 before the split (Z = x - f15).
  Lengths len = lengths(n, split(n, x, f15, 0.25, Major::Odd, even, odd), Major::Odd);
  long double f1 = f_BohachevskyNoDesplazamiento(len.even, even);
  long double f2 = f_Schwefel2_22NoDesplazamiento(len.odd, odd);
  return f1 + f2;
}

long double f_Hybrid_16new(int n, const double *x) {
  if (!dimension_ok(n, 2)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = lengths(n, split(n, x, nullptr, 0.5, Major::Odd, even, odd), Major::Odd);
  long double f1 = Extended_f_10NoDesplazamiento(len.even, even);
  // Checked before the sphere part is evaluated at all.
  if (!(f1 >= 0.0L)) return invalid();
  long double f2 = Shifted_Sphere(len.odd, odd) - f_bias[0];
  if (!(f2 >= 0.0L)) return invalid();
  return f1 + f2;
}

long double f_Hybrid_17new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = lengths(n, split(n, x, nullptr, 0.25, Major::Even, even, odd), Major::Even);
  long double f1 = Extended_f_10NoDesplazamiento(len.even, even);
  long double f2 = Shifted_Rosenbrock(len.odd, odd) - f_bias[2];
  return f1 + f2;
}

long double f_Hybrid_18new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = lengths(n, split(n, x, nullptr, 0.25, Major::Even, even, odd), Major::Even);
  long double f1 = Extended_f_10NoDesplazamiento(len.even, even);
  long double y = Shifted_Rastrigin(len.odd, odd);
  if (!std::isfinite(f1)) return invalid();
  long double f2 = y - f_bias[3];
  if (!std::isfinite(f2)) return invalid();
  return f1 + f2;
}

long double f_Hybrid_19new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = lengths(n, split(n, x, f19, 0.25, Major::Even, even, odd), Major::Even);
  long double f1 = f_BohachevskyNoDesplazamiento(len.even, even);
  long double f2 = f_Schwefel2_22NoDesplazamiento(len.odd, odd);
  return f1 + f2;
}
