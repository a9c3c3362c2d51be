// F7-F11 and the unshifted kernels the hybrids use.
//
// Where a sum needs math calls, their arguments go into an automatic array,
// one array call per function computes them all (several at once on a
// vector unit), and the additions follow in index order. The arguments and
// the terms are formed exactly as one call per component would form them.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "lane_sums.h"
#include "math_calls.h"

using tolvex::dimension_ok;
using tolvex::Extended;
using tolvex::invalid;
using tolvex::to_long_double;
namespace math = tolvex::math;

namespace {

constexpr double kThreePi = 9.42477796076938;
constexpr double kFourPi = 12.566370614359172;

// The pairwise term of f_10 from s = a*a + b*b, all in double. The sine's
// chain (pow, then sin) is issued before the independent pow(s, 0.25), which
// then overlaps with its tail: measurably faster, and the same values.
inline double f10_of_norm(double s) {
  double h = math::sin(math::tenth_power(s) * 50.0);
  double g = math::quarter_power(s);
  return (h * h + 1.0) * g;
}

inline double f10_term(double a, double b) { return f10_of_norm(a * a + b * b); }

// f10_of_norm for count norms s at once: terms[i] = f10_of_norm(s[i]);
// terms may be s. Out of line: it serves every f10 sum.
[[gnu::noinline]] void f10_of_norms(const double *s, double *terms, int count) {
  // Few norms: one pass on lanes, the three functions in registers, has the
  // shortest latency. Many: a pass per function, whose independent
  // iterations the CPU overlaps better than the long chain of one pass.
  if (count < 16 && tolvex::lanes::in_use()) return tolvex::lanes::f10_terms(s, terms, count);
  double sines[tolvex::kMaxDimension];
  double roots[tolvex::kMaxDimension];
  math::tenth_power_each(s, sines, count);
  for (int i = 0; i < count; ++i) sines[i] = sines[i] * 50.0;
  math::sin_each(sines, sines, count);
  math::quarter_power_each(s, roots, count);
  for (int i = 0; i < count; ++i) {
    double h = sines[i];
    terms[i] = (h * h + 1.0) * roots[i];
  }
}

// One step of the f10 cyclic sum, whose running sum is a double: the
// addition is formed in extended precision and only then rounded. This is a
// double rounding, and it differs from a plain double addition in rare ties.
//
// The double sum s = RN(term + sum) is that result unless the exact sum lies
// within 2^-12 ulp(s) of a midpoint between doubles: rounding it to 64 bits
// moves it by at most that much, so otherwise it stays on s's side of every
// midpoint. Its distance from s is the exact error e of the double addition
// (Knuth's two-sum), so s stands when |e| < ulp(s) (1/2 - 2^-11), twice the
// margin needed, s is normal and not a power of two (where the spacing below
// halves). The others (about one sum in 1000) are added on the x87 unit. The
// chain from one sum to the next is then one double addition, where the x87
// round trip through memory took four times as long.
inline double add_rounded(double term, double sum) {
  const double s = term + sum;
  const double back = s - term;
  const double e = (term - (s - back)) + (sum - back);
  std::uint64_t b;
  std::memcpy(&b, &s, sizeof b);
  const std::uint64_t exponent = b & 0x7FF0000000000000ULL;
  double unit;  // ulp(s), for s normal
  const std::uint64_t unit_bits = exponent - (std::uint64_t{52} << 52);
  std::memcpy(&unit, &unit_bits, sizeof unit);
  const bool normal = exponent > (std::uint64_t{60} << 52) && exponent < 0x7FF0000000000000ULL;
  const bool power_of_two = (b & ((std::uint64_t{1} << 52) - 1)) == 0;
  if (__builtin_expect(normal && !power_of_two && std::fabs(e) < unit * (0.5 - 0x1p-11), 1)) return s;
  return static_cast<double>(Extended(term) + Extended(sum));
}

// Sum and product of |z_i|, both accumulated in extended precision; the
// product may leave the double range while staying finite.
template <typename Component>
Extended schwefel2_22(int n, Component z) {
  Extended sum = 0.0;
  Extended product = 1.0;
  for (int i = 0; i < n; ++i) {
    double a = std::fabs(z(i));
    sum += a;
    product *= a;
  }
  return sum + product;
}

// Cyclic sum of f10 over (z_0, z_1), ..., (z_{n-2}, z_{n-1}), (z_{n-1}, z_0),
// each shifted component formed once. The running sum is a double. (GCC
// cannot see that the n norms are written before they are read: n >= 1.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <typename Component>
double extended_f10(int n, Component z) {
  double terms[tolvex::kMaxDimension];
  const double first = z(0);
  double a = first;
  for (int i = 0; i < n; ++i) {
    double b = i + 1 < n ? z(i + 1) : first;
    terms[i] = a * a + b * b;
    a = b;
  }
  f10_of_norms(terms, terms, n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum = add_rounded(terms[i], sum);
  return sum;
}
#pragma GCC diagnostic pop

// Runs an extended-precision accumulation s = step(s, j) for j in [0, count)
// in index order, interleaved with the math calls that produce its inputs:
// calls(lo, hi) fills the inputs of steps lo..hi-1, and the steps of each
// block are taken only after the next block's calls have been issued. The
// block's additions then retire while those calls run, instead of forming a
// dependent chain of x87 additions after the last call. The accumulator is
// kept in memory between blocks (x87 registers do not survive a call); the
// chain of a block runs out of line, so it is stored and reloaded once per
// block rather than around every call.
template <typename Step>
[[gnu::noinline]] void accumulate_steps(Extended *sum, int lo, int hi, Step step) {
  Extended s = *sum;
  for (int j = lo; j < hi; ++j) s = step(s, j);
  *sum = s;
}

template <int Block, typename Calls, typename Step>
Extended accumulate_behind_calls(int count, Calls calls, Step step) {
  if (count <= Block) {  // one block: nothing to overlap, no out-of-line chain
    calls(0, count);
    Extended s = 0.0;  // a register, unlike the sum below whose address is taken
    for (int j = 0; j < count; ++j) s = step(s, j);
    return s;
  }
  Extended sum = 0.0;
  int previous = 0;
  for (int start = 0; start < count; start += Block) {
    int end = start + Block < count ? start + Block : count;
    calls(start, end);
    if (start > 0) accumulate_steps(&sum, previous, start, step);
    previous = start;
  }
  accumulate_steps(&sum, previous, count, step);
  return sum;
}

// Bohachevsky over adjacent pairs; each shifted component is formed once.
template <typename Component>
Extended bohachevsky(int n, Component z) {
  if (n <= 1) return 0.0;
  double quadratic[tolvex::kMaxDimension];
  // Pair i's two cosine arguments, 3 pi a and 4 pi b, side by side, so that
  // one array call computes a block of pairs; then the pair's cosine term.
  double cosines[2 * tolvex::kMaxDimension];
  double a = z(0);
  for (int i = 0; i < n - 1; ++i) {
    double b = z(i + 1);
    quadratic[i] = a * a + (b + b) * b;
    cosines[2 * i] = a * kThreePi;
    cosines[2 * i + 1] = kFourPi * b;
    a = b;
  }
  double *cosine = cosines;  // term i overwrites argument i, already used
  auto calls = [&](int lo, int hi) {
    math::cos_each(cosines + 2 * lo, cosines + 2 * lo, 2 * (hi - lo));
    for (int i = lo; i < hi; ++i) cosine[i] = 0.7 - (cosines[2 * i] * 0.3 + cosines[2 * i + 1] * 0.4);
  };
  // The two terms of a pair are added separately.
  auto step = [&](Extended s, int i) { return (s + quadratic[i]) + cosine[i]; };
  return accumulate_behind_calls<4>(n - 1, calls, step);
}

}  // namespace

long double f_Schwefel2_22(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  return to_long_double(schwefel2_22(n, [x](int i) { return x[i] - f7[i]; }));
}

long double f_Schwefel2_22NoDesplazamiento(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  return to_long_double(schwefel2_22(n, [x](int i) { return x[i]; }));
}

long double f_Schwefel1_2(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  Extended prefix = 0.0;
  Extended sum = 0.0;
  for (int i = 0; i < n; ++i) {
    prefix += x[i] - f8[i];
    sum += prefix * prefix;  // the prefix sum is squared in extended precision
  }
  return to_long_double(sum);
}

long double f_10(double a, double b) { return f10_term(a, b); }

long double Extended_f_10(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  return extended_f10(n, [x](int i) { return x[i] - f9[i]; });
}

long double Extended_f_10NoDesplazamiento(int n, const double *x) {
  if (!dimension_ok(n, 1)) return invalid();
  return extended_f10(n, [x](int i) { return x[i]; });
}

long double f_Bohachevsky(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  if (n >= 2 && tolvex::lanes::in_use()) return to_long_double(tolvex::lanes::bohachevsky_sum(n, x, f10));
  return to_long_double(bohachevsky(n, [x](int i) { return x[i] - f10[i]; }));
}

long double f_BohachevskyNoDesplazamiento(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  if (n >= 2 && tolvex::lanes::in_use()) return to_long_double(tolvex::lanes::bohachevsky_sum(n, x, nullptr));
  return to_long_double(bohachevsky(n, [x](int i) { return x[i]; }));
}

long double f_Schaffer(int n, const double *x) {
  if (!dimension_ok(n, 0)) return invalid();
  if (n <= 1) return 0.0L;
  // Pair i joins components i and i + 1: the term of f_10, without the
  // closing pair; each square is formed once.
  double terms[tolvex::kMaxDimension];
  double previous = x[0] - f11[0];
  previous = previous * previous;
  for (int i = 1; i < n; ++i) {
    double e = x[i] - f11[i];
    e = e * e;
    terms[i - 1] = previous + e;
    previous = e;
  }
  f10_of_norms(terms, terms, n - 1);
  Extended sum = 0.0;
  for (int i = 0; i < n - 1; ++i) sum += terms[i];
  return to_long_double(sum);
}
