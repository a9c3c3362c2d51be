// The fast paths of the correctly rounded functions, written once for a
// number type T: double (the scalar functions) or Lanes, four doubles in an
// AVX2 register (the array kernels). Every operation below is an IEEE
// operation on doubles, the same in each lane, so both forms compute the same
// bits and take the same decision in the rounding test.
//
// Each fast path returns an approximation with a proven error bound and
// Ziv's rounding test: when both ends of the interval around it round to the
// same double, that double is the correctly rounded result. Otherwise (about
// one argument in 2^10 or fewer) the caller decides with its accurate path,
// or with the scalar function.
//
// Notation: u = 2^-53; "exact" means no rounding error.
#ifndef TOLVEX_MATH_FAST_PATHS_H
#define TOLVEX_MATH_FAST_PATHS_H

#include <cstdint>
#include <cstring>

#include "double_double.h"
#include "tables.h"

namespace tolvex::math {

// ---- The scalar forms of the operations that Lanes provides ----

// a b + c: one fused operation in the FMA build, two roundings otherwise.
template <bool Fma, typename T>
[[gnu::always_inline]] inline T multiply_add(T a, T b, T c) {
  if constexpr (Fma) return fused_multiply_add(a, b, c);
  return a * b + c;
}

[[gnu::always_inline]] inline std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

[[gnu::always_inline]] inline double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

[[gnu::always_inline]] inline double square_root(double a) { return __builtin_sqrt(a); }
[[gnu::always_inline]] inline double magnitude(double a) { return __builtin_fabs(a); }
[[gnu::always_inline]] inline bool equal(double a, double b) { return a == b; }
[[gnu::always_inline]] inline bool less(double a, double b) { return a < b; }
[[gnu::always_inline]] inline bool both(bool a, bool b) { return a && b; }
[[gnu::always_inline]] inline double flip_sign(double a, double sign_bits) { return from_bits(bits(a) ^ bits(sign_bits)); }

// The candidate of a fast path and whether the rounding test accepted it
// (bool, or a lane mask).
template <typename T>
struct Decided {
  T value;
  decltype(equal(T{}, T{})) decided;
};

// The two ends of [h + l - margin, h + l + margin], each rounded: equal ends
// mean that every value in between rounds to that double.
template <typename T>
struct RoundingTest {
  T low_end;
  T high_end;
};

template <typename T>
[[gnu::always_inline]] inline RoundingTest<T> rounding_test(T h, T l, T margin) {
  return {h + (l - margin), h + (l + margin)};
}

// ---- s^(1/4), for s in [2^-960, 2^960] ----
//
// r = sqrt(sqrt(s)) is within 1.5 ulp of t = s^(1/4): two correctly rounded
// square roots give r = t (1 + e), |e| < 1.5u + u^2. One Newton step
// r - (r^4 - s) / (4 r^3), with the residual r^4 - s formed exactly but for
// a term below 2^-103.5 s (r^2 = a + b exact, a^2 = c + d exact, c - s exact
// by Sterbenz, 2ab rounded, b^2 dropped). The step is taken as
// (rho / (4 s)) r, which is rho / (4 r^3) times (1 + e)^4. The Newton error
// 1.5 e^2 t, that factor and the roundings of the correction keep
// r - correction within 2^-101 t of t; the rounding test uses a margin of
// 2^-98 t. Exact roots (s = z^4) pass it: the interval lies well inside z's
// rounding interval. In this range r^4 neither overflows nor loses bits.
template <bool Fma, typename T>
[[gnu::always_inline]] inline Decided<T> quarter_power_fast(T s) {
  const T r = square_root(square_root(s));
  const DoubleDoubleOf<T> square = two_product<Fma>(r, r);
  const DoubleDoubleOf<T> fourth = two_product<Fma>(square.hi, square.hi);
  const T residual = (fourth.hi - s) + (fourth.lo + 2.0 * square.hi * square.lo);
  const T correction = (residual / (4.0 * s)) * r;  // in this order, nothing over- or underflows
  const T margin = r * 0x1p-98;
  const RoundingTest<T> test = rounding_test(r, -correction, margin);
  return {test.low_end, equal(test.low_end, test.high_end)};
}

// ---- ln s for s = 2^e m, m in [1, 2) ----
//
// m lies in bucket j = its top 8 fraction bits; m = head + tail with head of
// 32 significant bits, so that head * r is exact and head * r - 1 too (head * r
// is within 2^-9 of 1: Sterbenz). |z| = |m r - 1| < 2^-9 (1 + 2^-12).
template <typename T>
struct LogReduced {
  T e;       // the binary exponent, as a double
  T r;       // the bucket's ~1/c and -ln r = hi + mid + lo
  T hi;
  T mid;
  T lo;
  T z_head;  // head * r - 1, exact
  T tail;    // m - head, exact, below 2^-31
};

// ln s = e ln 2 - ln r + ln(1 + z), as hi + lo (not normalised: |lo| is
// below 2^-18) with absolute error below 2^-68.5:
//   z = z_head + tail * r, the product rounded: error below 2^-84;
//   ln(1 + z) = z_h + z_l + P(z_h), P of degree 7: truncation below 2^-74.9,
//     its rounding below 2^-70, and P(z) - P(z_h) ~ -z z_l below 2^-71;
//   e kLn2Hi + hi is exact (both are multiples of 2^-42, the sum below 2^10);
//   e kLn2Mid rounded (2^-86), e kLn2Lo dropped (2^-86); the low parts
//   (each below 2^-18) summed with errors below 2^-70.
template <typename T>
[[gnu::always_inline]] inline DoubleDoubleOf<T> fast_log(const LogReduced<T> &r) {
  DoubleDoubleOf<T> z = two_sum(r.z_head, r.tail * r.r);
  const T h = z.hi;
  const T h2 = h * h;  // Estrin's scheme: a shorter dependency chain than Horner's
  const T p = h2 * (((-0.5 + h * (1.0 / 3)) + h2 * (-0.25 + h * 0.2)) + (h2 * h2) * (-1.0 / 6 + h * (1.0 / 7)));
  const DoubleDoubleOf<T> s = two_sum(r.e * kLn2Hi + r.hi, h);
  return {s.hi, s.lo + (r.e * kLn2Mid + ((r.mid + r.lo) + (z.lo + p)))};
}

// ---- exp(w) for w = hi + lo, |w| < 74.6 ----
//
// The result is 2^i (h + l) with relative error below 2^-68.7 (plus the
// incoming error of w):
//   k = round(w' 128/ln 2) for an estimate w' within 2^-21 of w (known before
//   w, so the reduction does not wait for it); r = w - k ln2/128 with rh
//   exact (k * kLn2By128Hi is exact for |k| < 2^15, and for k != 0 both w
//   and the difference are multiples of ulp(2^-9) below 2^-8), |r| < 2^-8.4;
//   exp(r) = 1 + r + Q, Q from a degree-6 polynomial: truncation below
//   2^-71.8, rounding below 2^-69.5, r_lo * r_hi kept;
//   2^(j/128) from the table (2^-106), Th * r_hi exact, the rest rounded
//   (below 2^-71).
// big = w' 128/ln 2 + 1.5 * 2^52 holds k in its low bits; exp_step(big) reads
// 2^(k mod 128 / 128) from the table and forms scale = 2^floor(k / 128).
template <typename T>
struct Scaled {
  T h;
  T l;
  T scale;
};

template <typename T>
struct ExpStep {
  T hi;
  T lo;
  T scale;
};

inline constexpr double kRoundingShift = 0x1.8p52;  // adding it rounds to an integer

[[gnu::always_inline]] inline ExpStep<double> exp_step(double big) {
  const int k = static_cast<int>(big - kRoundingShift);
  const DoubleDouble &t = kExp2Steps[k & 127];
  const int i = k >> 7;  // arithmetic shift: floor(k / 128)
  return {t.hi, t.lo, from_bits(static_cast<std::uint64_t>(i + 1023) << 52)};
}

template <bool Fma, typename T>
[[gnu::always_inline]] inline Scaled<T> fast_exp(DoubleDoubleOf<T> w, T w_estimate) {
  const T big = w_estimate * k128ByLn2 + kRoundingShift;
  const T kd = big - kRoundingShift;
  const T rh = w.hi - kd * kLn2By128Hi;
  const T rl = w.lo - kd * kLn2By128Lo;
  const DoubleDoubleOf<T> r = two_sum(rh, rl);
  const T x = r.hi;
  const T x2 = x * x;
  const T q = x2 * (((0.5 + x * (1.0 / 6)) + x2 * (1.0 / 24 + x * (1.0 / 120))) + (x2 * x2) * (1.0 / 720)) +
              r.lo * (1.0 + x);
  const ExpStep<T> t = exp_step(big);
  const DoubleDoubleOf<T> p = two_product<Fma>(t.hi, x);
  const DoubleDoubleOf<T> h = fast_two_sum(t.hi, p.hi);
  const T l = h.lo + (p.lo + (t.hi * q + (t.lo + t.lo * x)));
  return {h.hi, l, t.scale};
}

// The rounding test of a scaled result 2^i (h + l) whose relative error is
// below 2^-64 of h, for results in the normal range (scaling by 2^i exact).
template <typename T>
[[gnu::always_inline]] inline RoundingTest<T> scaled_rounding_test(const Scaled<T> &t) {
  return rounding_test(t.h, t.l, t.h * 0x1p-64);
}

// ---- exp(x), for |x| < 74 ----
//
// fast_exp with w = x exactly (w' = x): relative error below 2^-68.7,
// margin 2^-64. The result lies in [2^-107, 2^107]: normal.
template <bool Fma, typename T>
[[gnu::always_inline]] inline Decided<T> exp_fast(T x) {
  const Scaled<T> t = fast_exp<Fma>(DoubleDoubleOf<T>{x, 0.0}, x);
  const RoundingTest<T> test = scaled_rounding_test(t);
  return {test.low_end * t.scale, equal(test.low_end, test.high_end)};
}

// ---- s^y for y = 0.1 = 3602879701896397 * 2^-55, s positive normal ----
//
// t = exp(y ln s) in double-double arithmetic with a relative error below
// 2^-67 (bounds at each step), and the rounding test with a margin of 2^-64.
// The result lies in [2^-107.5, 2^102.4]: normal.
inline constexpr double kTenth = 0.1;

template <bool Fma, typename T>
[[gnu::always_inline]] inline Scaled<T> tenth_power_approximation(const LogReduced<T> &r) {
  const DoubleDoubleOf<T> ln_s = fast_log(r);
  // w = y (hi + lo): y hi exactly, y lo rounded (below 2^-75); hi + lo need
  // not be normalised for that.
  DoubleDoubleOf<T> w = two_product<Fma>(T(kTenth), ln_s.hi);
  w.lo += kTenth * ln_s.lo;
  // ln s less its polynomial part (below 2^-19), as the estimate of w.
  const T w_estimate = kTenth * ((r.e * kLn2Hi + r.hi) + r.z_head);
  return fast_exp<Fma>(w, w_estimate);
}

// ---- sin(x) and cos(x), for 2^-500 < |x| < 2^20 ----
//
// Written for both builds: with FMA (the lanes) each multiply_add below is
// one fused operation; without (the scalar functions of a CPU without FMA)
// it is a product and a sum, each rounded. The reduction's and the leading
// terms' operations are exact either way, so the two builds differ only in
// the roundings of the small terms, which the bound below covers for both.
//
// x = k pi/256 + r with k = round(x 256/pi), so |k| < 2^26.4 and
// |r| <= pi/512 (1 + 2^-20) < 2^-7.3. pi/256 = C1 + C2 + C3 to 2^-112, C1 and
// C2 of 26 bits: k C1 and k C2 are exact, and so are x - k C1 and
// x - k C1 - k C2. Both are multiples of min(ulp(x), 2^-58) (k C1 is a
// multiple of 2^-32, k C2 of 2^-58, and ulp(x) <= 2^-33); for k != 0,
// |x| >= |k| pi/512, so ulp(x) >= 2^-60, and |x - k C1| <= |r| + |k| 2^-33
// and |x - k C1 - k C2| < 2^-7 stay below 2^53 such units.
// r0 - k C3 = rh + rl exactly by Dekker's sum, which needs |r0| >= |k C3|:
// the rounding test requires it (it fails only for |r| below about 2^-33).
// The absolute error of rh + rl is below |k| 2^-109 (C3's truncation and the
// rounding of k C3).
//
// sin(x') = S cos r + C sin r for x' = x + q pi/2 (q = 0 for sin, 1 for
// cos), with S = sin(j pi/256) and C = cos(j pi/256) for j = k + 128 q, from
// the table as double-doubles (error 2^-107). With u = rh^2 (< 2^-14.6),
//   sin r = rh + rh u P(u) + rl (1 - u/2), truncation below 2^-84 rh,
//   cos r = 1 - rh^2/2 + u^2 Q(u) - rl rh, truncation below 2^-84.
// The leading terms S + C rh - S rh^2/2 are summed exactly (products by
// two_product, sums by fast_two_sum); the rest (below 2^-24) is rounded, each
// rounding below 2^-77, the polynomial terms' own errors below 2^-75. When
// S != 0 the result is at least sin(pi/512) > 2^-7.4 in magnitude, so the
// absolute error below 2^-72.5 is a relative error below 2^-65; when S = 0
// (x' near a multiple of pi) every term scales with r and the relative error
// is below 2^-66. The rounding test takes a margin of
// 2^-62 |result| + |k| 2^-106, eight times the bound, which also covers the
// rounding of the low part plus or minus the margin (below 2^-69.6 |result|).
// About one argument in 300 is rejected.
//
// Without FMA each multiply_add of the rest rounds its product once more.
// Those products are below 2^-24.9 (C times the sine part, rh u P(u)) or far
// smaller, so the extra roundings add less than 2^-76.5 to the absolute
// error: the relative error stays below 2^-64.9 when S != 0 and 2^-66 when
// S = 0, and the margin is still more than seven times the bound. The
// products x 256/pi and k C1, k C2 of the reduction are exact or only move
// k by one (|r| stays below pi/512 (1 + 2^-20)). Dekker's product for rh^2
// is exact unless rh^2 < 2^-969 (k = 0, |x| < 2^-484), where its error is
// below 2^-1074, far inside the margin.
template <typename T>
struct SineStep {
  T s_hi;  // sin(j pi/256), or its negation: see sign
  T s_lo;
  T c_hi;  // cos(j pi/256), or its negation
  T c_lo;
  T sign;  // the sign bit that gives the true S and C, applied to the result
};

// sine_step(big, q) reads S and C for j = k + 128 q from
// big = x 256/pi + 1.5 * 2^52, which holds k in its low bits: row
// j mod 256, and the sign bit that negates the result when j mod 512 >= 256
// (sin(x + pi) = -sin x). The scalar form; lane_functions.h has the lanes'.
[[gnu::always_inline]] inline SineStep<double> sine_step(double big, int quarter_turns) {
  const std::uint64_t k = bits(big) + static_cast<std::uint64_t>(128 * quarter_turns);
  const SineCosine &t = kSineCosineSteps[k & 255];
  return {t.s_hi, t.s_lo, t.c_hi, t.c_lo, from_bits((k & 256) << 55)};
}

template <bool Fma, typename T>
[[gnu::always_inline]] inline Decided<T> sine_fast(T x, int quarter_turns) {
  const T big = multiply_add<Fma>(x, T(k256ByPi), T(kRoundingShift));
  const T kd = big - kRoundingShift;
  const SineStep<T> t = sine_step(big, quarter_turns);
  const T r0 = multiply_add<Fma>(-kd, T(kPiBy256Mid), multiply_add<Fma>(-kd, T(kPiBy256Hi), x));  // exact
  const T p3 = kd * kPiBy256Lo;
  const T rh = r0 - p3;
  const T rl = (r0 - rh) - p3;
  const DoubleDoubleOf<T> u = two_product<Fma>(rh, rh);
  const T uh = u.hi;
  const T ul = u.lo;
  // Leading terms, exact: S + C rh - (S/2) uh. fast_two_sum suffices: S is
  // 0 or at least 2^-6.4, above C rh (below 2^-7.3), and S + C rh is then at
  // least 2^-7.4, above S uh / 2 (below 2^-15.6).
  const DoubleDoubleOf<T> p = two_product<Fma>(t.c_hi, rh);
  const DoubleDoubleOf<T> v = two_product<Fma>(t.s_hi * 0.5, uh);
  const DoubleDoubleOf<T> s1 = fast_two_sum(t.s_hi, p.hi);
  const DoubleDoubleOf<T> s2 = fast_two_sum(s1.hi, -v.hi);
  // The rest: the C terms (sin r less rh), the S terms (cos r less
  // 1 - uh/2), and the small terms of the table and of the exact sums.
  const T sine_part = multiply_add<Fma>(
      rh * uh, multiply_add<Fma>(uh, multiply_add<Fma>(uh, T(-1.0 / 5040), T(1.0 / 120)), T(-1.0 / 6)),
      multiply_add<Fma>(-rl * uh, T(0.5), rl));
  const T cosine_part = multiply_add<Fma>(
      uh * uh, multiply_add<Fma>(uh, multiply_add<Fma>(uh, T(1.0 / 40320), T(-1.0 / 720)), T(1.0 / 24)),
      -multiply_add<Fma>(ul, T(0.5), rl * rh));
  const T small = multiply_add<Fma>(t.c_lo, rh, multiply_add<Fma>(-t.s_lo, uh * 0.5, t.s_lo - v.lo)) +
                  (p.lo + (s1.lo + s2.lo));
  const T low = multiply_add<Fma>(t.c_hi, sine_part, multiply_add<Fma>(t.s_hi, cosine_part, small));
  const T margin = multiply_add<Fma>(magnitude(s2.hi), T(0x1p-62), magnitude(kd) * 0x1p-106);
  const RoundingTest<T> test = rounding_test(s2.hi, low, margin);
  // Rounding to nearest commutes with negation: the sign goes on last.
  return {flip_sign(test.low_end, t.sign), both(equal(test.low_end, test.high_end), less(magnitude(p3), magnitude(r0)))};
}

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_FAST_PATHS_H
