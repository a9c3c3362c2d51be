// F1-F6: the classic shifted objectives with bias.
//
// Terms are computed in double, sums and products accumulate in extended
// precision (the 80-bit Extended), and the bias is added last. F6 alone stays in
// double throughout, bias included.
//
// Where a sum needs math calls, their arguments go into an automatic array,
// one array call computes them all (several at once on a vector unit), and
// the additions follow in index order. The arguments and the terms are
// formed exactly as one call per component would form them.
#include <array>
#include <cmath>

#include "internal.h"
#include "lane_sums.h"
#include "math_calls.h"
#include "nan_sign.h"

using tolvex::dimension_ok;
using tolvex::Extended;
using tolvex::invalid;
using tolvex::to_long_double;
namespace math = tolvex::math;

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kE = 2.718281828459045;
}  // namespace

long double Shifted_Sphere(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  Extended sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double z = x[i] - sphere[i];
    // Widen before squaring: z*z is rounded to 64 bits, not to 53.
    sum += Extended(z) * Extended(z);
  }
  return to_long_double(sum + f_bias[0]);
}

long double Schwefel_Problem(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  double largest = std::fabs(x[0] - schwefel[0]);
  for (int i = 1; i < n; ++i) {
    double d = std::fabs(x[i] - schwefel[i]);
    // Not fmax: a NaN replaces the running value and the next component
    // replaces the NaN again (NaN > d is false).
    largest = largest > d ? largest : d;
  }
  return to_long_double(Extended(largest) + f_bias[1]);
}

long double Shifted_Rosenbrock(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  if (n <= 1) return f_bias[2];
  Extended sum = 0.0;
  // z_i = (x_i - o_i) + 1 is formed once per component; the pair (z_i, z_{i+1})
  // slides along instead of being stored.
  double z = (x[0] - rosenbrock[0]) + 1.0;
  for (int i = 0; i < n - 1; ++i) {
    double z_next = (x[i + 1] - rosenbrock[i + 1]) + 1.0;
    double u = z * z - z_next;
    sum += (u * u) * 100.0;  // the two terms of a pair are added separately
    double v = z - 1.0;
    sum += v * v;
    z = z_next;
  }
  return to_long_double(sum + f_bias[2]);
}

long double Shifted_Rastrigin(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  if (tolvex::lanes::in_use()) return to_long_double(tolvex::one_nan(tolvex::lanes::rastrigin_sum(n, x) + f_bias[3]));
  double cosines[tolvex::kMaxDimension];
  for (int i = 0; i < n; ++i) cosines[i] = (x[i] - rastrigin[i]) * kTwoPi;
  math::cos_each(cosines, cosines, n);
  Extended sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double z = x[i] - rastrigin[i];
    double t = cosines[i] * -10.0;
    t = t + z * z;
    sum += t + 10.0;
  }
  return to_long_double(tolvex::one_nan(sum + f_bias[3]));
}

namespace {

// sqrt(1), ..., sqrt(kMaxDimension): the divisors of F5 depend on the position
// alone, so they are rounded once (sqrt is exact-rounded, the same bits as a
// call per evaluation) rather than recomputed on every call.
const double *position_roots() {
  static const std::array<double, tolvex::kMaxDimension> roots = [] {
    std::array<double, tolvex::kMaxDimension> r{};
    for (int i = 0; i < tolvex::kMaxDimension; ++i) r[i] = std::sqrt(static_cast<double>(i + 1));
    return r;
  }();
  return roots.data();
}

}  // namespace

long double Shifted_Griewank(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  const double *roots = position_roots();
  if (tolvex::lanes::in_use()) return to_long_double(tolvex::lanes::griewank_value(n, x, roots) + f_bias[4]);
  double squares[tolvex::kMaxDimension];
  double cosines[tolvex::kMaxDimension];
  for (int i = 0; i < n; ++i) {
    double z = x[i] - griewank[i];
    squares[i] = (z * z) / 4000.0;
    cosines[i] = tolvex::extended_quotient(z, roots[i]);
  }
  math::cos_each(cosines, cosines, n);
  Extended sum = 0.0;
  Extended product = 1.0;
  for (int i = 0; i < n; ++i) {
    sum += squares[i];
    product *= cosines[i];
  }
  return to_long_double(((sum - product) + 1.0) + f_bias[4]);
}

long double Shifted_Ackley(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  // n = 0 divides 0 by 0: the NaN of an invalid double operation on x86-64,
  // whose sign is set, spelled out (aarch64's invalid operations give a
  // positive one).
  if (n == 0) return -__builtin_nanl("");
  // Both sums are doubles, added in index order.
  double squares = 0.0;
  double cosines = 0.0;
  if (tolvex::lanes::in_use()) {
    tolvex::lanes::ackley_sums(n, x, &squares, &cosines);
  } else {
    double terms[tolvex::kMaxDimension];
    for (int i = 0; i < n; ++i) terms[i] = (x[i] - ackley[i]) * kTwoPi;
    math::cos_each(terms, terms, n);
    for (int i = 0; i < n; ++i) {
      double z = x[i] - ackley[i];
      squares = z * z + squares;
      cosines = terms[i] + cosines;
    }
  }
  double d = static_cast<double>(n);
  // Two independent calls: their latencies overlap.
  double e1 = math::exp(std::sqrt(squares / d) * -0.2);
  double e2 = math::exp(cosines / d);
  double r = e1 * -20.0;
  r = r - e2;
  r = r + 20.0;
  r = r + kE;
  // The bias is added in double: the 4.4e-16 left by the constants at the
  // optimum rounds away, which an extended addition would keep.
  r = r + f_bias[5];
  return r;
}
