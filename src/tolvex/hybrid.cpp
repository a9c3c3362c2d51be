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
using tolvex::to_long_double;
using tolvex::kMaxDimension;

namespace {

using tolvex::hybrid::combine;
using tolvex::hybrid::Lengths;
using tolvex::hybrid::split;
using tolvex::hybrid::split_of;

// Splits x by hybrid `number`'s recipe and gives the two arrays' lengths.
inline Lengths split_lengths(int number, int n, const double *x, double *even, double *odd) {
  // The recipe is looked up at index number - 12 with no range check, so number must be 12 to 19.
  // One array can receive all n components (F15 with n = 3 has m = 0), so both need room for n.
  return split(n, x, split_of(number), even, odd);
}

}  // namespace

// The sphere's shift is applied by position in the odd array: for i < m, component x[2i+1] is
// measured against sphere[i], not sphere[2i+1].
long double f_Hybrid_12(int n, const double *x) {
  // The f10 sum needs at least one component, and m = floor(n / 4) is 0 below n = 4.
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(12, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  return combine(12, f1, extended_from(Shifted_Sphere(len.odd, odd)));
}

long double f_Hybrid_13(int n, const double *x) {
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(13, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  // Rosenbrock's result still carries its bias, which combine takes off in extended precision.
  return combine(13, f1, extended_from(Shifted_Rosenbrock(len.odd, odd)));
}

long double f_Hybrid_14(int n, const double *x) {
  if (!dimension_ok(n, 4)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(14, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  return combine(14, f1, extended_from(Shifted_Rastrigin(len.odd, odd)));
}

// n = 1 is enough here: m is then 0, and Bohachevsky gives 0 for fewer than two components.
long double f_Hybrid_15(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(15, n, x, even, odd);
  Extended f1 = extended_from(f_BohachevskyNoDesplazamiento(len.even, even));
  return combine(15, f1, extended_from(f_Schwefel2_22NoDesplazamiento(len.odd, odd)));
}

long double f_Hybrid_16new(int n, const double *x) {
  // With p = 0.5, n = 2 already gives m = 1; n = 5 gives m = 2, so even holds x[0], x[2] and odd
  // holds x[1], x[3], x[4].
  if (!dimension_ok(n, 2)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(16, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  // Checked before the sphere part is evaluated at all.
  if (!(f1 >= 0.0)) return invalid();
  // combine repeats the test on f1, which has passed by now, so only the sphere part can still
  // make the result NaN.
  return combine(16, f1, extended_from(Shifted_Sphere(len.odd, odd)));
}

// The tail goes to the even array, so f10 has a component from n = 1 on. Below n = 8 Rosenbrock
// gets at most one component and returns its bare bias, which leaves f1 alone.
long double f_Hybrid_17new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(17, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  return combine(17, f1, extended_from(Shifted_Rosenbrock(len.odd, odd)));
}

long double f_Hybrid_18new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(18, n, x, even, odd);
  Extended f1 = extended_from(Extended_f_10NoDesplazamiento(len.even, even));
  // An infinite part gives NaN here, while F14, built on the same two functions, has no such test.
  return combine(18, f1, extended_from(Shifted_Rastrigin(len.odd, odd)));
}

long double f_Hybrid_19new(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double even[kMaxDimension];
  double odd[kMaxDimension];
  Lengths len = split_lengths(19, n, x, even, odd);
  Extended f1 = extended_from(f_BohachevskyNoDesplazamiento(len.even, even));
  // Below n = 4 the odd array is empty, and its sum 0 plus empty product 1 adds 1 to the value.
  return combine(19, f1, extended_from(f_Schwefel2_22NoDesplazamiento(len.odd, odd)));
}
