// pow(s, 0.25) and pow(s, 0.1), correctly rounded to nearest for every
// double s, with C's special values.
//
// Notation: u = 2^-53; every bound below is an absolute or relative bound on
// an exact real quantity, and "exact" means no rounding error.
#include <cstdint>

#include "cpu_features.h"
#include "double_double.h"
#include "fast_paths.h"
#include "math_calls.h"
#include "wide_integer.h"

namespace tolvex::math::correctly_rounded {
namespace {

// 2^e for a normal power of two.
inline double power_of_two(int e) { return from_bits(static_cast<std::uint64_t>(e + 1023) << 52); }

// A positive finite double as significand * 2^exponent, significand in
// [2^52, 2^53) (subnormals normalised).
struct Decomposed {
  std::uint64_t significand;
  int exponent;
};

inline Decomposed decompose(double s) {
  std::uint64_t b = bits(s);
  int biased = static_cast<int>(b >> 52);
  std::uint64_t fraction = b & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) {
    int shift = __builtin_clzll(fraction) - 11;
    return {fraction << shift, -1074 - shift};
  }
  return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// 0 < s < inf, in one unsigned comparison of the bits (+0 wraps around).
inline bool positive_finite(double s) { return bits(s) - 1 < 0x7FEFFFFFFFFFFFFFULL; }

// Special values of pow(s, y) for y = 0.25 or 0.1 (positive, not an odd
// integer): true with *result for NaN, zeros, negatives and infinities.
inline bool special_power(double s, double *result) {
  if (s != s) {
    *result = s + s;  // quiet NaN
    return true;
  }
  if (s == 0.0) {
    *result = 0.0;  // +0 for either zero
    return true;
  }
  if (s == __builtin_inf() || s == -__builtin_inf()) {
    *result = __builtin_inf();  // pow(-inf, y) = +inf for y > 0 not an odd integer
    return true;
  }
  if (s < 0.0) {
    *result = __builtin_nan("");  // a negative base to a non-integer power
    return true;
  }
  return false;
}

// s = S * 2^E against m^p for a midpoint m = M * 2^g with an odd M < 2^54:
// -1, 0 or 1 as s <, = or > m^p, where m^p = M^p * 2^(p g) and p is 4 or 10.
// The callers' m^p lie within a factor 1 +- 2^-40 of s, so S * 2^(E - p g)
// has the bit length of M^p, below 2^540, and the shift is positive.
int compare_with_midpoint_power(const Decomposed &s, std::uint64_t m, int g, int p, WideInteger *difference) {
  uint128 m2 = static_cast<uint128>(m) * m;
  WideInteger square;
  square.limb[0] = static_cast<std::uint64_t>(m2);
  square.limb[1] = static_cast<std::uint64_t>(m2 >> 64);
  square.size = square.limb[1] != 0 ? 2 : 1;
  WideInteger fourth = multiply(square, square);
  WideInteger power = fourth;
  if (p == 10) power = multiply(multiply(fourth, fourth), square);
  WideInteger scaled = shifted(s.significand, s.exponent - p * g);
  int c = compare(scaled, power);
  if (difference != nullptr) *difference = c > 0 ? subtract(scaled, power) : subtract(power, scaled);
  return c;
}

// The midpoints around a positive normal double r = A * 2^k, A in [2^52, 2^53),
// as (odd M, exponent g) with midpoint = M * 2^g.
struct Midpoint {
  std::uint64_t m;
  int g;
};

inline Midpoint midpoint_above(double r) {
  Decomposed d = decompose(r);
  return {2 * d.significand + 1, d.exponent - 1};
}

inline Midpoint midpoint_below(double r) {
  Decomposed d = decompose(r);
  if (d.significand == (std::uint64_t{1} << 52)) return {4 * d.significand - 1, d.exponent - 2};  // a power of two
  return {2 * d.significand - 1, d.exponent - 1};
}

// ---- s^(1/4) ----
//
// The fast path (fast_paths.h) decides all but about one argument in 2^44.
// Accurate path, for roots within 2^-98 of a midpoint: the candidate moves to
// the double whose two midpoints bracket t, by exact integer comparisons of s
// with the midpoints' fourth powers. A midpoint has 54 significant bits and
// its fourth power at least 213, so it never equals s: every comparison
// decides.
[[gnu::noinline, gnu::cold]] double quarter_power_accurate(double s, double r) {
  const Decomposed x = decompose(s);
  for (;;) {  // too large: s lies below the midpoint under r
    Midpoint below = midpoint_below(r);
    if (compare_with_midpoint_power(x, below.m, below.g, 4, nullptr) > 0) break;
    r = from_bits(bits(r) - 1);
  }
  for (;;) {  // too small: s lies above the midpoint over r
    Midpoint above = midpoint_above(r);
    if (compare_with_midpoint_power(x, above.m, above.g, 4, nullptr) < 0) break;
    r = from_bits(bits(r) + 1);
  }
  return r;
}

template <bool Fma>
[[gnu::always_inline]] inline double quarter_power_impl(double s, Path *path) {
  double special;
  if (!positive_finite(s) && special_power(s, &special)) {
    if (path != nullptr) *path = Path::special;
    return special;
  }
  // r^4 must neither overflow nor fall below the range where products are
  // exact: s is scaled by 2^(+-256) and the root back by 2^(-+64), both exact.
  double unscale = 1.0;
  if (s < 0x1p-960) {
    s *= 0x1p256;
    unscale = 0x1p-64;
  } else if (s > 0x1p960) {
    s *= 0x1p-256;
    unscale = 0x1p64;
  }
  const Decided<double> fast = quarter_power_fast<Fma>(s);
  if (fast.decided) {
    if (path != nullptr) *path = Path::fast;
    return fast.value * unscale;
  }
  if (path != nullptr) *path = Path::accurate;
  return quarter_power_accurate(s, fast.value) * unscale;
}

// ---- s^y for y = 0.1 = 3602879701896397 * 2^-55 ----
//
// Fast path: tenth_power_approximation (fast_paths.h), t = exp(y ln s) with
// a relative error below 2^-67, and the rounding test with a margin of 2^-64.
//
// Accurate path, for the roughly 2^-11 of arguments the test rejects: the
// interval then holds exactly one midpoint mu between two doubles, and the
// result is the lower double exactly when t < mu. Since 10 y = 1 + 2^-54,
//   t > mu  <=>  t^10 > mu^10  <=>  s^(1 + 2^-54) > mu^10
//           <=>  F = 2^-54 ln s - ln(1 + delta) > 0,  delta = (mu^10 - s) / s.
// delta comes from an exact integer difference (mu^10 has 540 bits), |delta|
// < 2^-44, and the factor 2^-54 means ln s is needed to only 2^-94 absolute.
// F is formed with an absolute error below 2^-145 and trusted when |F| >
// 2^-140. t = s^y is irrational for every s other than 1 (y has an odd
// numerator over 2^55), so it is never a double nor a midpoint and |F| > 0;
// an s with |F| <= 2^-140 would need t within 2^-143 relative of a midpoint,
// and none is known (the soak and hard-case tools count such arguments).

constexpr int kLogBucketBits = 8;

// s = 2^e m, m in [1, 2) in bucket j; m = head + tail with head of 32
// significant bits, so that head * r is exact and head * r - 1 too (head * r
// is within 2^-9 of 1: Sterbenz). |z| = |m r - 1| < 2^-9 (1 + 2^-12).
struct Reduced {
  int e;
  const LogBucket *bucket;
  double z_head;  // head * r - 1, exact
  double tail;    // m - head, exact, below 2^-31
};

inline Reduced reduce(const Decomposed &x) {
  Reduced r;
  r.e = x.exponent + 52;
  const double m = from_bits((x.significand & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52));
  r.bucket = &kLogBuckets[(x.significand >> (52 - kLogBucketBits)) & ((1 << kLogBucketBits) - 1)];
  const double head = from_bits(bits(m) & ~((std::uint64_t{1} << 21) - 1));
  r.tail = m - head;
  r.z_head = head * r.bucket->r - 1.0;
  return r;
}

inline LogReduced<double> log_reduced(const Reduced &r) {
  return {static_cast<double>(r.e), r.bucket->r, r.bucket->hi, r.bucket->mid, r.bucket->lo, r.z_head, r.tail};
}

// ln s to absolute 2^-94, for the accurate path: z exact as a double-double,
// ln(1 + z) by its series to degree 11 in double-double (truncation below
// 2^-111), ln 2 in three parts, and double-double sums (relative error 3u^2
// each, on partial sums below 746).
DoubleDouble accurate_log(const Reduced &r) {
  const DoubleDouble p = two_product(r.tail, r.bucket->r);
  DoubleDouble z = two_sum(r.z_head, p.hi);
  z.lo += p.lo;  // |z.lo| < 2^-61, so the rounding is below 2^-114
  z = fast_two_sum(z.hi, z.lo);
  DoubleDouble q = kInverse[11];
  for (int k = 10; k >= 1; --k) {
    const DoubleDouble c = k % 2 == 1 ? kInverse[k] : DoubleDouble{-kInverse[k].hi, -kInverse[k].lo};
    q = add(multiply(q, z), c);
  }
  const DoubleDouble log1p = multiply(q, z);
  const double e = r.e;
  DoubleDouble sum{e * kLn2Hi, 0.0};
  sum = add(sum, two_product(e, kLn2Mid));
  sum = add(sum, e * kLn2Lo);
  sum = add(sum, r.bucket->hi);
  sum = add(sum, DoubleDouble{r.bucket->mid, r.bucket->lo});
  return add(sum, log1p);
}

// |D| for a wide integer D, as a double-double times 2^scale: the top 128
// bits, relative error below 2^-104.
DoubleDouble leading_bits(const WideInteger &d, int *scale) {
  const int length = bit_length(d);
  const int from = length > 128 ? length - 128 : 0;
  const std::uint64_t top = bits_at(d, from + 64);
  const std::uint64_t next = bits_at(d, from);
  const std::uint64_t top_head = top & ~std::uint64_t{0x7FF};
  const double hi = static_cast<double>(top_head) * 0x1p64;  // exact: 53 bits
  const double lo = static_cast<double>(top - top_head) * 0x1p64 + static_cast<double>(next);
  *scale = from;
  return fast_two_sum(hi, lo);
}

// The accurate path's decision: 1 when s^y lies above the midpoint, -1 below,
// 0 when |F| is too small to trust.
[[gnu::noinline, gnu::cold]] int side_of_midpoint(const Decomposed &x, const Reduced &r, Midpoint mu) {
  WideInteger difference;
  const int c = compare_with_midpoint_power(x, mu.m, mu.g, 10, &difference);
  // delta = (mu^10 - s) / s; s = S 2^E and the difference is in units of
  // 2^(10 g), so delta = -c * |difference| 2^(scale + 10 g - E) / S.
  int scale = 0;
  DoubleDouble delta = divide(leading_bits(difference, &scale), static_cast<double>(x.significand));
  const double unit = power_of_two(scale + 10 * mu.g - x.exponent);  // within the normal range
  delta = c > 0 ? DoubleDouble{-delta.hi * unit, -delta.lo * unit} : DoubleDouble{delta.hi * unit, delta.lo * unit};
  const DoubleDouble ln_s = accurate_log(r);
  // F = 2^-54 ln s - (delta - delta^2/2 + delta^3/3); the delta^4 term is
  // below 2^-178.
  DoubleDouble f{ln_s.hi * 0x1p-54, ln_s.lo * 0x1p-54};
  f = add(f, DoubleDouble{-delta.hi, -delta.lo});
  const DoubleDouble square = multiply(delta, delta);
  f = add(f, DoubleDouble{square.hi * 0.5, square.lo * 0.5});
  f = add(f, -(delta.hi * delta.hi * delta.hi) / 3.0);
  if (f.hi > 0x1p-140) return 1;
  if (f.hi < -0x1p-140) return -1;
  return 0;
}

template <bool Fma>
[[gnu::always_inline]] inline double tenth_power_impl(double s, Path *path) {
  double special;
  if (!positive_finite(s) && special_power(s, &special)) {
    if (path != nullptr) *path = Path::special;
    return special;
  }
  if (s == 1.0) {  // the one exact case
    if (path != nullptr) *path = Path::special;
    return 1.0;
  }
  const Decomposed x = decompose(s);
  const Reduced r = reduce(x);
  const Scaled<double> t = tenth_power_approximation<Fma>(log_reduced(r));
  const RoundingTest<double> test = scaled_rounding_test(t);
  const double low_end = test.low_end;
  const double high_end = test.high_end;
  const double scale = t.scale;
  if (low_end == high_end) {
    if (path != nullptr) *path = Path::fast;
    return low_end * scale;
  }
  // low_end and high_end are adjacent doubles (the interval is far narrower
  // than an ulp), with one midpoint between them.
  const double below = low_end * scale;
  const double above = high_end * scale;
  const int side = side_of_midpoint(x, r, midpoint_above(below));
  if (path != nullptr) *path = side == 0 ? Path::undecided : Path::accurate;
  if (side == 0) return t.h + t.l >= 0.5 * (low_end + high_end) ? above : below;
  return side > 0 ? above : below;
}

// The two builds of each function: with FMA (on a CPU that has it) and
// without. They compute the same values (FMA forms only exact products), so
// the choice changes the speed and never a bit.
// The forced plain test build holds no FMA code: its "FMA build" is the plain one.
#if defined(TOLVEX_MATH_BASELINE_ONLY)
#define TOLVEX_FMA_BUILD false
#define TOLVEX_FMA_TARGET
#else
#define TOLVEX_FMA_BUILD true
#define TOLVEX_FMA_TARGET [[gnu::target("fma")]]
#endif
TOLVEX_FMA_TARGET double quarter_power_fma(double s, Path *path) { return quarter_power_impl<TOLVEX_FMA_BUILD>(s, path); }
double quarter_power_plain(double s, Path *path) { return quarter_power_impl<false>(s, path); }
TOLVEX_FMA_TARGET double tenth_power_fma(double s, Path *path) { return tenth_power_impl<TOLVEX_FMA_BUILD>(s, path); }
double tenth_power_plain(double s, Path *path) { return tenth_power_impl<false>(s, path); }
#undef TOLVEX_FMA_BUILD
#undef TOLVEX_FMA_TARGET

// Read once, when the library loads. A build of the baseline alone (the
// forced plain test build, aarch64's) computes as a CPU without FMA does.
const bool kCpuHasFma = cpu_supports_fma();
#if defined(TOLVEX_MATH_BASELINE_ONLY)
const bool kUseFma = false;
#else
const bool kUseFma = kCpuHasFma;
#endif

}  // namespace

double quarter_power(double s) { return kUseFma ? quarter_power_fma(s, nullptr) : quarter_power_plain(s, nullptr); }
double tenth_power(double s) { return kUseFma ? tenth_power_fma(s, nullptr) : tenth_power_plain(s, nullptr); }

Path power_path(Function f, Build build, double s, double *result) {
  Path path = Path::special;
  const bool fma = build == Build::fma;
  double v = f == Function::quarter_power ? (fma ? quarter_power_fma(s, &path) : quarter_power_plain(s, &path))
                                          : (fma ? tenth_power_fma(s, &path) : tenth_power_plain(s, &path));
  if (result != nullptr) *result = v;
  return path;
}

bool cpu_has_fma() { return kCpuHasFma; }

}  // namespace tolvex::math::correctly_rounded
