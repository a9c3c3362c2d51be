// cos, sin and exp correctly rounded to nearest for every double, in plain
// SSE2 arithmetic: the functions of a CPU without AVX2 and FMA (the x86-64
// baseline), with the same bits as the functions a CPU with both runs, since
// a correctly rounded result is unique.
//
// Each function tries, in turn (Ziv's strategy):
//   1. the fast path of fast_paths.h, built without FMA: double-double
//      arithmetic with a proven error bound and a rounding test;
//   2. an accurate path in 128-bit fixed point (Q1.127), relative error
//      below 2^-122, and its rounding test;
//   3. the same in 256-bit fixed point (Q1.255), below 2^-226 (sin, cos) or
//      2^-248 (exp).
// The hardest doubles known for these functions need about 2^-120 relative
// (the result within that distance of a midpoint between doubles), so the
// third step decides every case with a wide margin; a case it could not
// decide would be reported as undecided (the soak tool counts them; none is
// known). Results are never exactly midpoints: sin, cos and exp of a nonzero
// double are transcendental.
//
// Notation: u = 2^-53; e_L = 2^-(64 L - 1) is the unit of Q1.(64 L - 1).
#include <cstdint>

#include "fast_paths.h"
#include "fixed_point.h"
#include "math_calls.h"

namespace tolvex::math {

namespace correctly_rounded {
namespace {

// A finite nonzero double as m 2^e, m < 2^53 an integer.
struct Parts {
  std::uint64_t m;
  int e;
};

inline Parts parts_of(double a) {
  const std::uint64_t b = bits(a) & 0x7FFFFFFFFFFFFFFFULL;
  const int biased = static_cast<int>(b >> 52);
  const std::uint64_t fraction = b & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};
  return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// The n-word two's complement negation of a, in place.
inline void negate(std::uint64_t *a, int n) {
  std::uint64_t carry = 1;
  for (int i = 0; i < n; ++i) {
    const uint128 s = static_cast<uint128>(~a[i]) + carry;
    a[i] = static_cast<std::uint64_t>(s);
    carry = static_cast<std::uint64_t>(s >> 64);
  }
}

// ---- cos and sin: the reduction ----
//
// |x| = (q + f) pi/2 with q an integer (only q mod 4 matters) and |f| <= 1/2,
// so that sin and cos of x are +-sin or +-cos of t = f pi/2, |t| <= pi/4.
//
// For |x| <= 0.78 (below pi/4) q = 0 and t = |x| exactly. Otherwise x = m 2^e
// with e >= -53, and y = x 2/pi mod 4 comes from the bits b_i of
// 2/pi = sum b_i 2^-i (Payne and Hanek): the bits with i <= e - 2 contribute
// multiples of 4 and are skipped; the 384 bits i = e - 1 .. e + 382 form an
// integer W with y = m W 2^-382 mod 4, the low 384 bits of m W. That is exact
// but for the bits past the window, which add less than 2^-(e + 382) to 2/pi
// and so less than x 2^-(e + 382) < 2^(53 - 382) = 2^-329 to y. q is the
// nearest integer to y and f = y - q.
//
// For |f| >= 2^-100, f's absolute error 2^-329 is a relative error below
// 2^-229; below that the bound is not trusted and the result is reported
// undecided. Published searches over all doubles put the nearest a double
// comes to a multiple of pi/2 near 2^-62 (in units of pi/2), far above, and
// the soak has never met the case.
struct QuarterTurns {
  int q;                // the quadrant, q mod 4
  bool t_negative;      // the sign of f
  bool exact;           // t = |x|: no reduction
  std::uint64_t f[6];   // |f| 2^382 (or, when exact, m in f[0])
  int e;                // when exact, |x| = m 2^e
};

inline std::uint64_t two_over_pi_bits(int first) {  // bits first .. first + 63 of 2/pi
  if (first <= -63) return 0;
  if (first < 1) return two_over_pi_bits(1) >> (1 - first);
  const int word = (first - 1) / 64;
  const int bit = (first - 1) % 64;
  const std::uint64_t hi = kTwoOverPiBits[word];
  const std::uint64_t lo = word + 1 < 22 ? kTwoOverPiBits[word + 1] : 0;
  return bit == 0 ? hi : (hi << bit) | (lo >> (64 - bit));
}

QuarterTurns quarter_turns(double ax) {
  QuarterTurns r{};
  const Parts p = parts_of(ax);
  if (ax <= 0.78) {
    r.exact = true;
    r.f[0] = p.m;
    r.e = p.e;
    return r;
  }
  std::uint64_t window[6];  // least significant word first
  for (int i = 0; i < 6; ++i) window[i] = two_over_pi_bits(p.e - 1 + 64 * (5 - i));
  std::uint64_t product[7];
  multiply_words(&p.m, 1, window, 6, product);
  const std::uint64_t top = product[5];  // bits 320 .. 383: q mod 4 in the top two, then f
  int q = static_cast<int>(top >> 62);
  std::uint64_t *f = r.f;
  for (int i = 0; i < 6; ++i) f[i] = product[i];
  f[5] &= (std::uint64_t{1} << 62) - 1;
  if ((f[5] >> 61) != 0) {  // f >= 1/2: the nearest quadrant is the next one
    q += 1;
    f[5] |= ~((std::uint64_t{1} << 62) - 1);  // f - 1 in two's complement
    negate(f, 6);
    r.t_negative = true;
  }
  r.q = q & 3;
  return r;
}

// t = |f| pi/2 as M 2^exponent, M of 64 L bits with its top bit set, with a
// relative error below 3 e_L + 2^-229 (|f| truncated to 64 L bits, pi/2
// truncated, the product truncated): below 2^-125.4 for L = 2 and 2^-228.9 for
// L = 4. False when |f| < 2^-100.
template <int L>
bool reduced_argument(const QuarterTurns &r, Fixed<L> *m, int *exponent) {
  if (r.exact) {  // |x| = m 2^e: m shifted to the top of M, exactly
    const int length = 64 - __builtin_clzll(r.f[0]);
    for (int i = 0; i < L; ++i) m->w[i] = word_at(r.f, 1, 64 * i - (64 * L - length));
    *exponent = r.e + length - 64 * L;
    return true;
  }
  const int length = bit_length(r.f, 6);
  if (length < 382 - 100) return false;
  Fixed<L> f;
  for (int i = 0; i < L; ++i) f.w[i] = word_at(r.f, 6, length - 64 * L + 64 * i);
  std::uint64_t product[2 * L];
  multiply_words(f.w, L, fixed_constant<L>(kHalfPiWords).w, L, product);
  const int product_length = bit_length(product, 2 * L);
  for (int i = 0; i < L; ++i) m->w[i] = word_at(product, 2 * L, product_length - 64 * L + 64 * i);
  *exponent = (length - 64 * L - 382) - (64 * L - 1) + (product_length - 64 * L);
  return true;
}

// ---- cos and sin: the series ----
//
// With u = t^2 in Q1.(64 L - 1) (truncated; relative error 2 delta_t, plus
// e_L), by Horner's rule from the top, every partial sum positive and below 1:
//   sin t = t S(u), S = sum_{j<=K} (-u)^j / (2j+1)!  (S >= sin(pi/4)/(pi/4) > 0.9)
//   cos t = C(u),  C = sum_{j<=K} (-u)^j / (2j)!    (C >= cos(pi/4) > 0.7)
// Each step a = c_j - u a errs by at most 2 e_L (the constant's and the
// product's truncations), and u <= 0.62 damps the earlier errors: at most
// 2 e_L / 0.38 < 5.3 e_L in all, plus the series' truncation (below e_L by
// the choice of K) and dS/du <= 1/6, dC/du <= 1/2 times u's error. With the
// final product's truncation, sin's relative error is below
// 1.25 delta_t + 10 e_L, cos's below 0.9 delta_t + 12 e_L: below 2^-122 for
// L = 2 and 2^-226 for L = 4.
template <int L>
struct SeriesTerms;
template <>
struct SeriesTerms<2> {
  static constexpr int kSine = 15;    // the first term left out: u^16 / 33! < 2^-133
  static constexpr int kCosine = 15;  // u^16 / 32! < 2^-128
  static constexpr int kExp = 25;     // 0.35^26 / 26! < 2^-127
  static constexpr int kErrorBitsSine = 122;
  static constexpr int kErrorBitsExp = 122;
};
template <>
struct SeriesTerms<4> {
  static constexpr int kSine = 26;    // u^27 / 55! < 2^-261
  static constexpr int kCosine = 27;  // u^28 / 56! < 2^-268
  static constexpr int kExp = 45;     // 0.35^46 / 46! < 2^-261
  static constexpr int kErrorBitsSine = 226;
  static constexpr int kErrorBitsExp = 248;
};

template <int L>
inline Fixed<L> inverse_factorial(int n) {
  return fixed_constant<L>(kInverseFactorialWords[n]);
}

// ((-1)^quadrant-sign) sin or cos of t, rounded; false if undecided.
template <int L>
bool sine_or_cosine_of(const QuarterTurns &r, bool sine_of_t, bool negative, double *result) {
  Fixed<L> t;
  int e_t = 0;
  const bool trusted = reduced_argument<L>(r, &t, &e_t);
  std::uint64_t square[2 * L];
  multiply_words(t.w, L, t.w, L, square);
  Fixed<L> u;  // t^2 = square 2^(2 e_t), in units of 2^-(64 L - 1)
  for (int i = 0; i < L; ++i) u.w[i] = word_at(square, 2 * L, -(2 * e_t + 64 * L - 1) + 64 * i);
  if (sine_of_t) {
    constexpr int K = SeriesTerms<L>::kSine;
    Fixed<L> a = inverse_factorial<L>(2 * K + 1);
    for (int j = K - 1; j >= 0; --j) a = subtract(inverse_factorial<L>(2 * j + 1), multiply(u, a));
    std::uint64_t value[2 * L];
    multiply_words(t.w, L, a.w, L, value);
    return round_to_double(value, 2 * L, e_t - (64 * L - 1), SeriesTerms<L>::kErrorBitsSine, negative, result) &&
           trusted;
  }
  constexpr int K = SeriesTerms<L>::kCosine;
  Fixed<L> a = inverse_factorial<L>(2 * K);
  for (int j = K - 1; j >= 0; --j) a = subtract(inverse_factorial<L>(2 * j), multiply(u, a));
  return round_to_double(a.w, L, -(64 * L - 1), SeriesTerms<L>::kErrorBitsSine, negative, result) && trusted;
}

// The quarter turns of x and which of +-sin t, +-cos t gives sin(x)
// (cosine: cos(x)).
struct SineSetup {
  QuarterTurns turns;
  bool sine_of_t;
  bool negative;
};

SineSetup sine_setup(double x, bool cosine) {
  SineSetup s;
  s.turns = quarter_turns(magnitude(x));
  // sin(q pi/2 + t) is sin t, cos t, -sin t, -cos t for q = 0 .. 3, and
  // cos(q pi/2 + t) is cos t, -sin t, -cos t, sin t; sin is odd, cos even.
  const int q = cosine ? s.turns.q + 1 : s.turns.q;
  s.sine_of_t = (q & 1) == 0;
  s.negative = (q & 2) != 0;
  if (s.sine_of_t && s.turns.t_negative) s.negative = !s.negative;
  if (!cosine && x < 0) s.negative = !s.negative;
  return s;
}

// sin(x) (cosine: cos(x)) for a finite x with |x| >= 2^-27: both accurate steps.
[[gnu::noinline, gnu::cold]] double sine_accurate(double x, bool cosine, Path *path) {
  const SineSetup s = sine_setup(x, cosine);
  double result = 0;
  *path = Path::accurate;
  if (sine_or_cosine_of<2>(s.turns, s.sine_of_t, s.negative, &result)) return result;
  if (sine_or_cosine_of<4>(s.turns, s.sine_of_t, s.negative, &result)) return result;
  *path = Path::undecided;
  return result;
}

// Every NaN and infinity gives the default quiet NaN, as the functions of the
// other path do.
inline double sine_special() { return from_bits(0x7FF8000000000000ULL); }

double sine_impl(double x, bool cosine, Path *path) {
  const double ax = magnitude(x);
  *path = Path::special;
  if (!(ax < __builtin_inf())) return sine_special();
  // sin x = x (1 - x^2/6 + ...) lies within x 2^-54.5 of x for |x| < 2^-26,
  // inside half the spacing below x; cos x = 1 - x^2/2 + ... within 2^-55 of
  // 1 for |x| < 2^-27. (Zeros included: sin(-0) = -0.)
  if (!cosine && ax < 0x1p-26) return x;
  if (cosine && ax < 0x1p-27) return 1.0;
  if (ax < 0x1p20) {
    const Decided<double> fast = sine_fast<false>(x, cosine ? 1 : 0);
    if (fast.decided) {
      *path = Path::fast;
      return fast.value;
    }
  }
  return sine_accurate(x, cosine, path);
}

// ---- exp ----
//
// Fast path: exp_fast (fast_paths.h) without FMA, for |x| < 708. Its
// reduction stays exact there: k = round(x 128/ln 2) has at most 17 bits and
// kLn2By128Hi 36, so k kLn2By128Hi is exact, and x - k kLn2By128Hi is a
// multiple of 2^-61 below 2^-8.4; the error of k kLn2By128Lo (below 2^-82)
// and of ln 2/128's two parts times k (2^-83) leave the relative error below
// 2^-68.7; 2^floor(k/128) is a normal power of two and the result normal.
//
// Accurate path: exp(x) = 2^k exp(r), k = round(x / ln 2), r = x - k ln 2 with
// |r| < 0.35, formed in 384-bit fixed point (320 fraction bits, x exactly,
// ln 2 to 2^-320 times |k| <= 1075) and truncated to Q1.(64 L - 1): an
// absolute error below 2 e_L. exp(+-|r|) = sum |r|^j / j! by Horner's rule
// (a = c_j +- |r| a, every partial sum positive and below 2): each step errs
// by 2 e_L, damped by |r| < 0.35 (at most 3.1 e_L), plus the truncation
// (e_L) and r's error times exp(r) < 1.42 (2.9 e_L); relative to
// exp(r) > 0.7, below 10 e_L: 2^-123 for L = 2, 2^-251 for L = 4.
template <int L>
bool exp_of(const std::uint64_t (&r)[6], bool r_negative, int k, double *result) {
  Fixed<L> v;
  for (int i = 0; i < L; ++i) v.w[i] = word_at(r, 6, 321 - 64 * L + 64 * i);
  constexpr int N = SeriesTerms<L>::kExp;
  Fixed<L> a = inverse_factorial<L>(N);
  for (int j = N - 1; j >= 0; --j) {
    a = r_negative ? subtract(inverse_factorial<L>(j), multiply(v, a)) : add(inverse_factorial<L>(j), multiply(v, a));
  }
  return round_to_double(a.w, L, k - (64 * L - 1), SeriesTerms<L>::kErrorBitsExp, false, result);
}

// exp(x) = 2^k exp(r) for 2^-60 <= |x|, -745.2 < x < 709.8: k, and |r| 2^320
// with r's sign.
struct ExpReduced {
  int k;
  std::uint64_t r[6];
  bool negative;
};

ExpReduced exp_reduced(double x) {
  ExpReduced e;
  const Parts p = parts_of(x);  // e >= -113, so x 2^320 is an integer
  const double kd = (x * 0x1.71547652b82fep0 + kRoundingShift) - kRoundingShift;  // within 1/2 + 2^-40 of x / ln 2
  e.k = static_cast<int>(kd);
  std::uint64_t *r = e.r;
  for (int i = 0; i < 6; ++i) r[i] = word_at(&p.m, 1, 64 * i - (p.e + 320));
  if (x < 0) negate(r, 6);
  std::uint64_t k_ln2[6];
  const std::uint64_t k_magnitude = static_cast<std::uint64_t>(e.k < 0 ? -e.k : e.k);
  multiply_words(&k_magnitude, 1, kLn2Words, 5, k_ln2);
  if (e.k < 0) negate(k_ln2, 6);
  std::uint64_t borrow = 0;  // r = x - k ln 2, two's complement
  for (int i = 0; i < 6; ++i) {
    const std::uint64_t d = r[i] - k_ln2[i];
    const std::uint64_t borrow_out = (r[i] < k_ln2[i]) || (d < borrow);
    r[i] = d - borrow;
    borrow = borrow_out;
  }
  e.negative = (r[5] >> 63) != 0;
  if (e.negative) negate(r, 6);
  return e;
}

[[gnu::noinline, gnu::cold]] double exp_accurate(double x, Path *path) {
  const ExpReduced r = exp_reduced(x);
  double result = 0;
  *path = Path::accurate;
  if (exp_of<2>(r.r, r.negative, r.k, &result)) return result;
  if (exp_of<4>(r.r, r.negative, r.k, &result)) return result;
  *path = Path::undecided;
  return result;
}

double exp_impl(double x, Path *path) {
  *path = Path::special;
  if (x != x) {
    // A NaN, as the other path returns it: a positive one quieted, a negative
    // one as it is. In integer operations, which no compiler folds (the
    // floating-point forms x and x + x may be taken for the same NaN).
    const std::uint64_t b = bits(x);
    return from_bits((b >> 63) != 0 ? b : b | 0x0008000000000000ULL);
  }
  if (x >= 709.8) return __builtin_inf();   // above ln(2^1024 (1 - 2^-54)) = 709.78...
  if (x <= -745.2) return 0.0;              // below ln(2^-1075) = -745.13...
  const double ax = magnitude(x);
  if (ax < 0x1p-60) return 1.0;  // exp(x) within 2^-59.9 of 1, far inside 1's rounding interval
  if (ax < 708.0) {
    const Decided<double> fast = exp_fast<false>(x);
    if (fast.decided) {
      *path = Path::fast;
      return fast.value;
    }
  }
  return exp_accurate(x, path);
}

}  // namespace

double portable_cos(double x) {
  Path path;
  return sine_impl(x, true, &path);
}

double portable_sin(double x) {
  Path path;
  return sine_impl(x, false, &path);
}

double portable_exp(double x) {
  Path path;
  return exp_impl(x, &path);
}

bool portable_accurate_step(Function f, int words, double x, double *result) {
  const bool two = words == 2;
  if (f == Function::exp) {
    const ExpReduced r = exp_reduced(x);
    return two ? exp_of<2>(r.r, r.negative, r.k, result) : exp_of<4>(r.r, r.negative, r.k, result);
  }
  const bool cosine = f == Function::cos;
  const SineSetup s = sine_setup(x, cosine);
  return two ? sine_or_cosine_of<2>(s.turns, s.sine_of_t, s.negative, result)
             : sine_or_cosine_of<4>(s.turns, s.sine_of_t, s.negative, result);
}

Path portable_path(Function f, double x, double *result) {
  Path path = Path::special;
  double v = 0;
  switch (f) {
    case Function::cos: v = sine_impl(x, true, &path); break;
    case Function::sin: v = sine_impl(x, false, &path); break;
    case Function::exp: v = exp_impl(x, &path); break;
    default: v = 0; break;
  }
  if (result != nullptr) *result = v;
  return path;
}

}  // namespace correctly_rounded
}  // namespace tolvex::math
