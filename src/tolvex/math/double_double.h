// Error-free transformations and double-double arithmetic. The code is
// compiled with -ffp-contract=off, so every operation below rounds exactly
// once, to nearest. Fma selects how the exact product is formed: one fused
// multiply-add, or Dekker's splitting. Both give the same two doubles (the
// rounded product and its exact error), so every result below is the same
// bit for bit either way; only the speed differs.
// u = 2^-53 is the unit roundoff of double.
//
// Every function is a template over the number type T: double, or four
// doubles in a vector register (lanes.h), whose operations are the same
// IEEE operations lane by lane. The same code then gives the same bits in
// either form.
#ifndef TOLVEX_MATH_DOUBLE_DOUBLE_H
#define TOLVEX_MATH_DOUBLE_DOUBLE_H

namespace tolvex::math {

// An unevaluated sum hi + lo with |lo| <= ulp(hi) / 2.
template <typename T>
struct DoubleDoubleOf {
  T hi;
  T lo;
};
using DoubleDouble = DoubleDoubleOf<double>;

[[gnu::always_inline]] inline double fused_multiply_add(double a, double b, double c) { return __builtin_fma(a, b, c); }

// a + b = s + e exactly (Knuth), for any a and b without overflow.
template <typename T>
[[gnu::always_inline]] inline DoubleDoubleOf<T> two_sum(T a, T b) {
  T s = a + b;
  T bb = s - a;
  T e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// a + b = s + e exactly (Dekker), provided |a| >= |b| or a = 0.
template <typename T>
[[gnu::always_inline]] inline DoubleDoubleOf<T> fast_two_sum(T a, T b) {
  T s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: a = hi + lo exactly, each of at most 26 significant bits,
// for |a| < 2^995.
template <typename T>
[[gnu::always_inline]] inline DoubleDoubleOf<T> split(T a) {
  T c = 134217729.0 * a;  // 2^27 + 1
  T hi = c - (c - a);
  return {hi, a - hi};
}

// a * b = p + e exactly, for products that neither overflow nor lose bits to
// underflow (|a * b| > 2^-969). Fma requires a caller compiled for FMA.
template <bool Fma = false, typename T>
[[gnu::always_inline]] inline DoubleDoubleOf<T> two_product(T a, T b) {
  T p = a * b;
  if constexpr (Fma) return {p, fused_multiply_add(a, b, -p)};
  DoubleDoubleOf<T> x = split(a);
  DoubleDoubleOf<T> y = split(b);
  T e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

// a + b with relative error below 3u^2 (Joldes, Muller, Popescu 2017,
// "AccurateDWPlusDW").
[[gnu::always_inline]] inline DoubleDouble add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = two_sum(a.hi, b.hi);
  DoubleDouble t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = fast_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return fast_two_sum(s.hi, s.lo);
}

[[gnu::always_inline]] inline DoubleDouble add(DoubleDouble a, double b) { return add(a, DoubleDouble{b, 0.0}); }

// a * b with relative error below 7u^2 (same paper, "DWTimesDW1" with the
// error-free product).
template <bool Fma = false>
[[gnu::always_inline]] inline DoubleDouble multiply(DoubleDouble a, DoubleDouble b) {
  DoubleDouble c = two_product<Fma>(a.hi, b.hi);
  double t = a.hi * b.lo + a.lo * b.hi;
  c.lo += t;
  return fast_two_sum(c.hi, c.lo);
}

// a / b for a double b, relative error below 4u^2 (a quotient corrected once
// by its exact remainder).
template <bool Fma = false>
[[gnu::always_inline]] inline DoubleDouble divide(DoubleDouble a, double b) {
  double q = a.hi / b;
  DoubleDouble p = two_product<Fma>(q, b);
  double r = ((a.hi - p.hi) - p.lo) + a.lo;
  return fast_two_sum(q, r / b);
}

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_DOUBLE_DOUBLE_H
