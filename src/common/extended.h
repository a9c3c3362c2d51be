// The x87 80-bit extended format, in which the objectives' sums and products
// are defined: a 64-bit significand with an explicit integer bit, a 15-bit
// exponent (bias 16383), round to nearest with ties to even, gradual
// underflow, as the x87 unit computes under its default control word.
//
// `Extended` is the type the objectives and the suite compute in. On x86-64
// it is the hardware's long double. Elsewhere it is `SoftExtended`, the same
// arithmetic on integers: every operation here gives the bits the x87 unit
// gives, including the signs of zeros and which NaN comes out. (A test build
// forces the software type on x86-64 too, and the tests judge each
// operation against the x87 unit.)
//
// Only what the objectives use is here: +, -, *, /, the comparisons, and
// the conversions from and to double and long double.
#ifndef TOLVEX_COMMON_EXTENDED_H
#define TOLVEX_COMMON_EXTENDED_H

#include <cfloat>
#include <cstdint>
#include <cstring>

namespace tolvex {

// (The short paths of the arithmetic are always inlined: the objectives'
// sums are chains of them, and a call would add its cost to every link.)

// An 80-bit value's fields: the significand with its integer bit (bit 63)
// and the sign (bit 15) above the biased exponent.
struct X87Bits {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};

namespace x87 {

__extension__ typedef unsigned __int128 U128;

constexpr int kBias = 16383;
constexpr int kMinExponent = -16382;  // of the smallest normal, 2^-16382
constexpr std::uint16_t kMaxField = 0x7FFF;
constexpr std::uint64_t kIntegerBit = 0x8000000000000000ULL;
constexpr std::uint64_t kQuietBit = 0x4000000000000000ULL;

inline bool is_nan(X87Bits a) {
  return (a.sign_exponent & kMaxField) == kMaxField && (a.significand << 1) != 0;
}
inline bool is_infinite(X87Bits a) {
  return (a.sign_exponent & kMaxField) == kMaxField && (a.significand << 1) == 0;
}
inline bool is_zero(X87Bits a) { return (a.sign_exponent & kMaxField) == 0 && a.significand == 0; }
inline unsigned sign_of(X87Bits a) { return a.sign_exponent >> 15; }
inline X87Bits infinity(unsigned sign) { return {kIntegerBit, static_cast<std::uint16_t>(sign << 15 | kMaxField)}; }
inline X87Bits zero(unsigned sign) { return {0, static_cast<std::uint16_t>(sign << 15)}; }
// The "real indefinite": the negative quiet NaN an invalid operation gives.
inline X87Bits indefinite() { return {kIntegerBit | kQuietBit, 0xFFFF}; }

// A finite nonzero value as sign, exponent e and a significand with bit 63
// set: value = significand * 2^(e - 63). Subnormals are normalised (their
// e lies below kMinExponent).
struct Unpacked {
  unsigned sign;
  int exponent;
  std::uint64_t significand;
};

inline Unpacked unpack(X87Bits a) {
  const int field = a.sign_exponent & kMaxField;
  if (field != 0) return {sign_of(a), field - kBias, a.significand};
  const int shift = __builtin_clzll(a.significand);
  return {sign_of(a), kMinExponent - shift, a.significand << shift};
}

// x >> s with every bit shifted out collected in bit 0 (the sticky bit).
inline U128 shift_right_sticky(U128 x, int s) {
  if (s <= 0) return x;
  if (s >= 128) return x != 0;
  return (x >> s) | ((x << (128 - s)) != 0);
}

inline int leading_zeros(U128 x) {
  const std::uint64_t high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<std::uint64_t>(x));
}

// s rounded to its top 64 bits, to nearest, ties to even; a carry out of
// the significand moves *exponent up.
[[gnu::always_inline]] inline std::uint64_t round_to_64(U128 s, int *exponent) {
  std::uint64_t kept = static_cast<std::uint64_t>(s >> 64);
  const std::uint64_t rest = static_cast<std::uint64_t>(s);
  if (rest > kIntegerBit || (rest == kIntegerBit && (kept & 1) != 0)) {
    if (++kept == 0) {
      kept = kIntegerBit;
      ++*exponent;
    }
  }
  return kept;
}

// Rounds value = s * 2^(e - 127), s with bit 127 set, to the format: to
// nearest, ties to even, on the subnormal grid below 2^-16382 (rounding
// after denormalising, as the x87 unit does with underflow masked), and to
// infinity past the largest finite value.
inline X87Bits round_pack(unsigned sign, int e, U128 s) {
  if (e < kMinExponent) {
    s = shift_right_sticky(s, kMinExponent - e);
    e = kMinExponent;
  }
  const std::uint64_t kept = round_to_64(s, &e);
  // A subnormal that rounds up to 2^63 becomes the smallest normal here.
  const int field = (kept & kIntegerBit) != 0 ? e + kBias : 0;
  if (field >= kMaxField) return infinity(sign);
  return {kept, static_cast<std::uint16_t>(sign << 15 | field)};
}

// The NaN an operation on NaN operands gives: a signaling NaN is quieted;
// of two NaNs, the one with the larger significand, the positive one if
// both are equal (so the operands' order never matters); a quiet NaN wins
// over a signaling one.
[[gnu::noinline, gnu::cold]] inline X87Bits propagate_nan(X87Bits a, X87Bits b) {
  const bool a_nan = is_nan(a);
  const bool b_nan = is_nan(b);
  auto quiet = [](X87Bits v) { return X87Bits{v.significand | kQuietBit, v.sign_exponent}; };
  if (a_nan && b_nan) {
    const bool a_quiet = (a.significand & kQuietBit) != 0;
    const bool b_quiet = (b.significand & kQuietBit) != 0;
    if (a_quiet != b_quiet) return a_quiet ? a : b;
    const std::uint64_t ma = a.significand & ~kQuietBit;
    const std::uint64_t mb = b.significand & ~kQuietBit;
    if (ma != mb) return quiet(mb > ma ? b : a);
    return quiet(sign_of(a) == 0 ? a : b);
  }
  return quiet(a_nan ? a : b);
}

// Magnitude order of finite values of one sign: exponent field, then
// significand (a subnormal's field is 0 and its integer bit clear).
inline U128 magnitude(X87Bits a) {
  return static_cast<U128>(a.sign_exponent & kMaxField) << 64 | a.significand;
}

[[gnu::noinline]] inline X87Bits add_special(X87Bits a, X87Bits b) {
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  if (is_infinite(a)) return is_infinite(b) && sign_of(a) != sign_of(b) ? indefinite() : a;
  if (is_infinite(b)) return b;
  if (is_zero(a) && is_zero(b)) return zero(sign_of(a) & sign_of(b));  // -0 only from -0 + -0
  return is_zero(a) ? b : a;
}

// Every case: zeros, infinities, NaNs, subnormals, any exponent distance.
[[gnu::noinline]] inline X87Bits add_general(X87Bits a, X87Bits b) {
  const int fa = a.sign_exponent & kMaxField;
  const int fb = b.sign_exponent & kMaxField;
  if (__builtin_expect(fa == 0 || fb == 0 || fa == kMaxField || fb == kMaxField, 0)) {
    if (is_zero(a) || is_zero(b) || fa == kMaxField || fb == kMaxField) return add_special(a, b);
  }
  if (magnitude(a) < magnitude(b)) {
    const X87Bits t = a;
    a = b;
    b = t;
  }
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  // Both significands with 63 bits below them; the smaller shifted into
  // place with a sticky bit. Where it is shifted by 2 or more, the sum keeps
  // its top within 2 bits of bit 126, far above the sticky bit; otherwise
  // nothing is shifted out and the sum is exact before rounding.
  const U128 big = static_cast<U128>(x.significand) << 63;
  const U128 small = shift_right_sticky(static_cast<U128>(y.significand) << 63, x.exponent - y.exponent);
  U128 s;
  if (x.sign == y.sign) {
    s = big + small;
  } else {
    s = big - small;
    if (s == 0) return zero(0);  // exact cancellation is +0 when rounding to nearest
  }
  const int lz = leading_zeros(s);
  return round_pack(x.sign, x.exponent + 1 - lz, s << lz);
}

// The objectives' sums take this path: both operands normal, their
// exponents at most 64 apart, the result normal. The smaller significand,
// shifted into 64 bits below the larger's, loses nothing, so the exact sum
// is rounded once. Anything else is left to add_general.
[[gnu::always_inline]] inline X87Bits add(X87Bits a, X87Bits b) {
  const int fa = a.sign_exponent & kMaxField;
  const int fb = b.sign_exponent & kMaxField;
  const bool swap = fa < fb || (fa == fb && a.significand < b.significand);  // x the larger
  const X87Bits x = swap ? b : a;
  const X87Bits y = swap ? a : b;
  const int fx = swap ? fb : fa;
  const int fy = swap ? fa : fb;
  const int distance = fx - fy;
  if (__builtin_expect(fy != 0 && fx != kMaxField && distance <= 64, 1)) {
    const U128 big = static_cast<U128>(x.significand) << 64;
    const U128 small = (static_cast<U128>(y.significand) << 64) >> distance;
    int field = fx;
    U128 s;
    if (sign_of(x) == sign_of(y)) {
      s = big + small;
      if (s < big) {  // 2^128 + s: one bit right, exactly (a carry needs a
                      // distance below 64, which leaves bit 0 clear)
        s = (s >> 1) | static_cast<U128>(1) << 127;
        ++field;
      }
    } else {
      s = big - small;
      if (s == 0) return zero(0);  // exact cancellation is +0 when rounding to nearest
      const int lz = leading_zeros(s);
      s <<= lz;
      field -= lz;
    }
    const std::uint64_t kept = round_to_64(s, &field);
    if (__builtin_expect(field >= 1 && field < kMaxField, 1)) {
      return {kept, static_cast<std::uint16_t>(sign_of(x) << 15 | field)};
    }
  }
  return add_general(a, b);
}

inline X87Bits negate(X87Bits a) { return {a.significand, static_cast<std::uint16_t>(a.sign_exponent ^ 0x8000)}; }

[[gnu::always_inline]] inline X87Bits subtract(X87Bits a, X87Bits b) {
  // a - b is a + (-b) in every case, a NaN operand included: the x87 unit
  // returns a NaN operand's own sign.
  if (__builtin_expect(is_nan(b), 0)) return propagate_nan(a, b);
  return add(a, negate(b));
}

[[gnu::noinline]] inline X87Bits multiply_special(X87Bits a, X87Bits b) {
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  const unsigned sign = sign_of(a) ^ sign_of(b);
  if (is_infinite(a) || is_infinite(b)) return is_zero(a) || is_zero(b) ? indefinite() : infinity(sign);
  return zero(sign);
}

[[gnu::noinline]] inline X87Bits multiply_general(X87Bits a, X87Bits b) {
  const int fa = a.sign_exponent & kMaxField;
  const int fb = b.sign_exponent & kMaxField;
  if (__builtin_expect(fa == 0 || fb == 0 || fa == kMaxField || fb == kMaxField, 0)) {
    if (is_zero(a) || is_zero(b) || fa == kMaxField || fb == kMaxField) return multiply_special(a, b);
  }
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  // The exact 128-bit product lies in [2^126, 2^128).
  U128 p = static_cast<U128>(x.significand) * y.significand;
  int e = x.exponent + y.exponent + 1;
  if ((p >> 127) == 0) {
    p <<= 1;
    --e;
  }
  return round_pack(x.sign ^ y.sign, e, p);
}

// Both operands normal and the result normal: the exact product, rounded
// once. Anything else is left to multiply_general.
[[gnu::always_inline]] inline X87Bits multiply(X87Bits a, X87Bits b) {
  const int fa = a.sign_exponent & kMaxField;
  const int fb = b.sign_exponent & kMaxField;
  if (__builtin_expect(fa != 0 && fb != 0 && fa != kMaxField && fb != kMaxField, 1)) {
    U128 p = static_cast<U128>(a.significand) * b.significand;  // in [2^126, 2^128)
    int field = fa + fb - kBias + 1;
    if ((p >> 127) == 0) {
      p <<= 1;
      --field;
    }
    const std::uint64_t kept = round_to_64(p, &field);
    if (__builtin_expect(field >= 1 && field < kMaxField, 1)) {
      return {kept, static_cast<std::uint16_t>((sign_of(a) ^ sign_of(b)) << 15 | field)};
    }
  }
  return multiply_general(a, b);
}

[[gnu::noinline]] inline X87Bits divide_special(X87Bits a, X87Bits b) {
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  const unsigned sign = sign_of(a) ^ sign_of(b);
  if (is_infinite(a)) return is_infinite(b) ? indefinite() : infinity(sign);
  if (is_infinite(b)) return zero(sign);
  if (is_zero(b)) return is_zero(a) ? indefinite() : infinity(sign);  // x / 0 is infinite
  return zero(sign);                                                  // 0 / x
}

inline X87Bits divide(X87Bits a, X87Bits b) {
  const int fa = a.sign_exponent & kMaxField;
  const int fb = b.sign_exponent & kMaxField;
  if (__builtin_expect(fa == 0 || fb == 0 || fa == kMaxField || fb == kMaxField, 0)) {
    if (is_zero(a) || is_zero(b) || fa == kMaxField || fb == kMaxField) return divide_special(a, b);
  }
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  // q = floor(2^65 a / b) in [2^64, 2^66), one quotient bit beyond the
  // 64-bit division, and whether a remainder is left (the sticky bit).
  const U128 numerator = static_cast<U128>(x.significand) << 64;
  const U128 q = numerator / y.significand;
  const U128 r = numerator % y.significand;
  const U128 twice = r << 1;
  const bool bit = twice >= y.significand;
  const bool sticky = (bit ? twice - y.significand : twice) != 0;
  const U128 q2 = q << 1 | static_cast<unsigned>(bit);
  const int lz = leading_zeros(q2);
  return round_pack(x.sign ^ y.sign, x.exponent - y.exponent + 62 - lz, (q2 << lz) | static_cast<unsigned>(sticky));
}

// A double's value exactly (every double is an 80-bit value). A signaling
// NaN is quieted, as the x87 load does.
[[gnu::always_inline]] inline X87Bits from_double(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  const unsigned sign = static_cast<unsigned>(b >> 63);
  const int field = static_cast<int>(b >> 52) & 0x7FF;
  const std::uint64_t fraction = b & 0x000FFFFFFFFFFFFFULL;
  if (__builtin_expect(field != 0 && field != 0x7FF, 1)) {
    return {kIntegerBit | fraction << 11, static_cast<std::uint16_t>(sign << 15 | (field - 1023 + kBias))};
  }
  if (field == 0x7FF) {
    if (fraction == 0) return infinity(sign);
    return {kIntegerBit | kQuietBit | fraction << 11, static_cast<std::uint16_t>(sign << 15 | kMaxField)};
  }
  if (fraction == 0) return zero(sign);
  const int shift = __builtin_clzll(fraction);  // a subnormal double: normal here
  return {fraction << shift, static_cast<std::uint16_t>(sign << 15 | (-1022 - (shift - 11) + kBias))};
}

// Rounded to the nearest double, ties to even: one rounding, on the double
// subnormal grid below 2^-1022, to infinity past DBL_MAX. A NaN keeps its
// sign and the top of its significand.
inline double to_double(X87Bits a) {
  const int field = a.sign_exponent & kMaxField;
  const std::uint64_t sign = static_cast<std::uint64_t>(sign_of(a)) << 63;
  std::uint64_t bits;
  if (field == kMaxField) {
    bits = sign | 0x7FF0000000000000ULL;
    if ((a.significand << 1) != 0) bits |= 0x0008000000000000ULL | ((a.significand >> 11) & 0x000FFFFFFFFFFFFFULL);
  } else if (a.significand == 0) {
    bits = sign;
  } else {
    const Unpacked x = unpack(a);
    int e = x.exponent;
    // Bits below the double's 53 (more on its subnormal grid), with the
    // value's bits past 64 as a sticky bit.
    const int shift = 11 + (e < -1022 ? -1022 - e : 0);
    if (shift > 64) {
      bits = sign;  // below half the smallest subnormal
    } else {
      const U128 wide = static_cast<U128>(x.significand) << 64;
      const U128 s = shift_right_sticky(wide, shift);
      std::uint64_t kept = static_cast<std::uint64_t>(s >> 64);
      const std::uint64_t rest = static_cast<std::uint64_t>(s);
      if (rest > kIntegerBit || (rest == kIntegerBit && (kept & 1) != 0)) ++kept;
      if (e < -1022) {
        // kept counts units of 2^-1074; reaching 2^52 is the smallest normal,
        // whose field 1 the addition below carries into.
        bits = sign | kept;
      } else {
        if (kept == (std::uint64_t{1} << 53)) {
          kept >>= 1;
          ++e;
        }
        if (e > 1023) {
          bits = sign | 0x7FF0000000000000ULL;
        } else {
          bits = sign | static_cast<std::uint64_t>(e + 1023) << 52 | (kept & 0x000FFFFFFFFFFFFFULL);
        }
      }
    }
  }
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// -1, 0, 1 for a < b, a == b, a > b; 2 when unordered (a NaN).
inline int compare(X87Bits a, X87Bits b) {
  if (is_nan(a) || is_nan(b)) return 2;
  if (is_zero(a) && is_zero(b)) return 0;
  const unsigned sa = sign_of(a);
  const unsigned sb = sign_of(b);
  if (sa != sb) return sa != 0 ? -1 : 1;
  const U128 ma = magnitude(a);
  const U128 mb = magnitude(b);
  if (ma == mb) return 0;
  return (ma < mb) != (sa != 0) ? -1 : 1;
}

// binary128 (as two little-endian 64-bit words, words[1] holding the sign,
// the 15-bit exponent and the top 48 fraction bits) to 80 bits. The two
// formats share their exponent range, and a binary128 subnormal rounds onto
// the x87 subnormal grid (both are 2^-16382 times a fraction), so rounding
// the 113-bit significand to 64 bits is all: every value an 80-bit
// computation produced comes back exactly.
inline X87Bits from_binary128(const std::uint64_t words[2]) {
  const unsigned sign = static_cast<unsigned>(words[1] >> 63);
  const int field = static_cast<int>(words[1] >> 48) & kMaxField;
  // The 112 fraction bits as bits 126..15: the top 63 are an x87 fraction.
  const U128 fraction = (static_cast<U128>(words[1] & 0x0000FFFFFFFFFFFFULL) << 64 | words[0]) << 15;
  if (field == kMaxField) {
    if (fraction == 0) return infinity(sign);
    std::uint64_t payload = kIntegerBit | static_cast<std::uint64_t>(fraction >> 64);
    if ((payload << 1) == 0) payload |= kQuietBit;  // a NaN whose payload lay below 64 bits stays a NaN
    return {payload, static_cast<std::uint16_t>(sign << 15 | kMaxField)};
  }
  if (field != 0) return round_pack(sign, field - kBias, static_cast<U128>(1) << 127 | fraction);
  if (fraction == 0) return zero(sign);
  const int lz = leading_zeros(fraction);
  return round_pack(sign, kMinExponent - lz, fraction << lz);
}

// 80 bits to binary128, exactly: its fraction is the significand without
// the integer bit, 49 bits longer; a subnormal keeps field 0.
inline void to_binary128(X87Bits a, std::uint64_t words[2]) {
  const U128 fraction = static_cast<U128>(a.significand & ~kIntegerBit) << 49;
  words[0] = static_cast<std::uint64_t>(fraction);
  words[1] = static_cast<std::uint64_t>(a.sign_exponent) << 48 | static_cast<std::uint64_t>(fraction >> 64);
}

// A long double's value as 80 bits: its own bits where long double is the
// x87 format, rounded from binary128, widened from double.
inline X87Bits from_long_double(long double v) {
#if LDBL_MANT_DIG == 64
  X87Bits b;
  std::memcpy(&b.significand, &v, 8);
  std::memcpy(&b.sign_exponent, reinterpret_cast<const unsigned char *>(&v) + 8, 2);
  return b;
#elif LDBL_MANT_DIG == 113
  std::uint64_t words[2];
  std::memcpy(words, &v, sizeof words);
  return from_binary128(words);
#elif LDBL_MANT_DIG == 53
  return from_double(static_cast<double>(v));
#else
#error "long double must be the x87 format, binary128 or double"
#endif
}

// The 80-bit value as a long double: exact where long double is the x87
// format or binary128; rounded to double where long double is double.
inline long double to_long_double(X87Bits a) {
#if LDBL_MANT_DIG == 64
  long double v = 0.0L;
  std::memcpy(&v, &a.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char *>(&v) + 8, &a.sign_exponent, 2);
  return v;
#elif LDBL_MANT_DIG == 113
  std::uint64_t words[2];
  to_binary128(a, words);
  long double v;
  std::memcpy(&v, words, sizeof v);
  return v;
#else
  return static_cast<long double>(to_double(a));
#endif
}

}  // namespace x87

// The software type: an 80-bit value and the x87 unit's arithmetic on it.
class SoftExtended {
 public:
  SoftExtended() : bits_{0, 0} {}
  [[gnu::always_inline]] SoftExtended(double d) : bits_(x87::from_double(d)) {}  // NOLINT: widening, exact like long double's
  static SoftExtended of_bits(X87Bits b) {
    SoftExtended v;
    v.bits_ = b;
    return v;
  }
  X87Bits bits() const { return bits_; }
  explicit operator double() const { return x87::to_double(bits_); }

  [[gnu::always_inline]] friend SoftExtended operator+(SoftExtended a, SoftExtended b) { return of_bits(x87::add(a.bits_, b.bits_)); }
  [[gnu::always_inline]] friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return of_bits(x87::subtract(a.bits_, b.bits_)); }
  [[gnu::always_inline]] friend SoftExtended operator*(SoftExtended a, SoftExtended b) { return of_bits(x87::multiply(a.bits_, b.bits_)); }
  [[gnu::always_inline]] friend SoftExtended operator/(SoftExtended a, SoftExtended b) { return of_bits(x87::divide(a.bits_, b.bits_)); }
  [[gnu::always_inline]] SoftExtended &operator+=(SoftExtended b) { return *this = *this + b; }
  [[gnu::always_inline]] SoftExtended &operator-=(SoftExtended b) { return *this = *this - b; }
  [[gnu::always_inline]] SoftExtended &operator*=(SoftExtended b) { return *this = *this * b; }

  friend bool operator<(SoftExtended a, SoftExtended b) { return x87::compare(a.bits_, b.bits_) == -1; }
  friend bool operator>(SoftExtended a, SoftExtended b) { return x87::compare(a.bits_, b.bits_) == 1; }
  friend bool operator<=(SoftExtended a, SoftExtended b) {
    const int c = x87::compare(a.bits_, b.bits_);
    return c == -1 || c == 0;
  }
  friend bool operator>=(SoftExtended a, SoftExtended b) {
    const int c = x87::compare(a.bits_, b.bits_);
    return c == 1 || c == 0;
  }
  friend bool operator==(SoftExtended a, SoftExtended b) { return x87::compare(a.bits_, b.bits_) == 0; }
  friend bool operator!=(SoftExtended a, SoftExtended b) { return x87::compare(a.bits_, b.bits_) != 0; }

 private:
  X87Bits bits_;
};

#if defined(__x86_64__) && !defined(TOLVEX_SOFT_EXTENDED)
// The hardware's type; its arithmetic is the definition the software type
// reproduces.
static_assert(LDBL_MANT_DIG == 64, "on x86-64, long double must be the x87 80-bit format");
#define TOLVEX_EXTENDED_IN_HARDWARE 1
using Extended = long double;
inline Extended extended_from(long double v) { return v; }
inline long double to_long_double(Extended v) { return v; }
inline bool is_finite(Extended v) { return __builtin_isfinite(v); }
inline bool is_nan(Extended v) { return __builtin_isnan(v); }
#else
#define TOLVEX_EXTENDED_IN_HARDWARE 0
using Extended = SoftExtended;
inline Extended extended_from(long double v) { return SoftExtended::of_bits(x87::from_long_double(v)); }
inline long double to_long_double(Extended v) { return x87::to_long_double(v.bits()); }
inline bool is_finite(Extended v) { return (v.bits().sign_exponent & x87::kMaxField) != x87::kMaxField; }
inline bool is_nan(Extended v) { return x87::is_nan(v.bits()); }
#endif

// z / r divided in the 80-bit format, then rounded to double: a double
// rounding, which differs from the double quotient in rare cases.
inline double extended_quotient(double z, double r) { return static_cast<double>(Extended(z) / Extended(r)); }

// The 80 bits of a long double result, for printing it the same way on every
// platform.
inline X87Bits x87_bits(long double v) { return x87::from_long_double(v); }

// "x87 hardware" or "x87 in software": which arithmetic this build's
// extended results come from.
inline const char *extended_arithmetic() {
  return TOLVEX_EXTENDED_IN_HARDWARE ? "x87 hardware" : "x87 in software";
}

}  // namespace tolvex

#endif  // TOLVEX_COMMON_EXTENDED_H
