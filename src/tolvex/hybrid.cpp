// F12-F19: hybrids that deal the input's components out to two functions,
// each by its split recipe in hybrid_splits.h. The components are called
// through their exported entry points (never inlined here), so an
// interposed component is the one evaluated.
#include "hybrid_splits.h"
#include "internal.h"

using tolvex::dimension_ok;
using tolvex::Extended;
using tolvex::extended_from;
using tolvex::invalid;
using tolvex::is_finite;
using tolvex::to_long_double;
using tolvex::kMaxDimension;

namespace {

using tolvex::hybrid::Major;
using tolvex::hybrid::Split;
using tolvex::hybrid::split_of;

// Splits v[0..n-1] (each entry less the split's pre-shift, when it has one)
// into even and odd arrays; returns m. The major array receives n - m entries.
inline int split(int n, const double *v, const Split &s, double *even, double *odd) {
  const double *t = s.pre_shift;
  int m = tolvex::hybrid::minor_count(n, s);
  for (int i = 0; i < m; ++i) {
    even[i] = t != nullptr ? v[2 * i] - t[2 * i] : v[2 * i];
    odd[i] = t != nullptr ? v[2 * i + 1] - t[2 * i + 1] : v[2 * i + 1];
  }
  double *tail = s.major == Major::Even ? even : odd;
  for (int j = 2 * m; j < n; ++j) {
    tail[m + (j - 2 * m)] = t != nullptr ? v[j] - t[j] : v[j];
  }
  return m;
}

struct Lengths {
  int even;
  int odd;
};

// Splits x by hybrid `number`'s recipe and gives the two arrays' lengths.
inline Lengths split_lengths(int number, int n, const double *x, double *even, double *odd) {
  const Split &s = split_of(number);
  const int m = split(n, x, s, even, odd);
  return s.major == Major::Even ? Lengths{n - m, m} : Lengths{m, n - m};
}

}  // namespace

long double f_Hybrid_12(int n, const double *x) {
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(12, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  Extended f2 = extended_from(Shifted_Sphere(len.odd, odd)) - f_bias[0];
  if (!(f1 >= 0.0) || !(f2 >= 0.0)) return invalid();
  return to_long_double(f1 + f2);
}

long double f_Hybrid_13(int n, const double *x) {
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(13, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  Extended f2 = extended_from(Shifted_Rosenbrock(len.odd, odd)) - f_bias[2];
  return to_long_double(f1 + f2);
}

long double f_Hybrid_14(int n, const double *x) {
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(14, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  Extended f2 = extended_from(Shifted_Rastrigin(len.odd, odd)) - f_bias[3];
  return to_long_double(f1 + f2);
}

long double f_Hybrid_15(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(15, n, x, even, odd);
  Extended f1 = extended_from(f_BohachevskyNoDesplazamiento(len.even, even));
  Extended f2 = extended_from(f_Schwefel2_22NoDesplazamiento(len.odd, odd));
  return to_long_double(f1 + f2);
}

long double f_Hybrid_16new(int n, const double *x) {
  if (!dimension_ok(n, 2)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(16, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  // Checked before the sphere part is evaluated at all.
  if (!(f1 >= 0.0)) return invalid();
  Extended f2 = extended_from(Shifted_Sphere(len.odd, odd)) - f_bias[0];
  if (!(f2 >= 0.0)) return invalid();
  return to_long_double(f1 + f2);
}

long double f_Hybrid_17new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(17, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  Extended f2 = extended_from(Shifted_Rosenbrock(len.odd, odd)) - f_bias[2];
  return to_long_double(f1 + f2);
}

long double f_Hybrid_18new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(18, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  Extended y = extended_from(Shifted_Rastrigin(len.odd, odd));
  if (!is_finite(f1)) return invalid();
  Extended f2 = y - f_bias[3];
  if (!is_finite(f2)) return invalid();
  return to_long_double(f1 + f2);
}

long double f_Hybrid_19new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(19, n, x, even, odd);
  Extended f1 = extended_from(f_BohachevskyNoDesplazamiento(len.even, even));
  Extended f2 = extended_from(f_Schwefel2_22NoDesplazamiento(len.odd, odd));
  return to_long_double(f1 + f2);
}
