// Unsigned fixed-point numbers of L 64-bit words for the accurate paths of
// cos, sin and exp: values in [0, 2) with 64 L - 1 fraction bits (Q1.63,
// Q1.127 or Q1.255), and the exact integer helpers around them. Every
// operation truncates, so each one errs by less than one unit of the last
// place, 2^-(64 L - 1), and never upwards; the error analyses count units.
#ifndef TOLVEX_MATH_FIXED_POINT_H
#define TOLVEX_MATH_FIXED_POINT_H

#include <cstdint>

#include "fast_paths.h"
#include "wide_integer.h"

namespace tolvex::math {

template <int L>
struct Fixed {
  std::uint64_t w[L];  // least significant word first
};

// The top L words of a Q1.255 constant (its four words truncated to Q1.(64 L - 1)).
template <int L>
inline Fixed<L> fixed_constant(const std::uint64_t (&c)[4]) {
  Fixed<L> r;
  for (int i = 0; i < L; ++i) r.w[i] = c[4 - L + i];
  return r;
}

// p[0 .. na + nb) = a * b exactly.
inline void multiply_words(const std::uint64_t *a, int na, const std::uint64_t *b, int nb, std::uint64_t *p) {
  for (int i = 0; i < na + nb; ++i) p[i] = 0;
  for (int i = 0; i < na; ++i) {
    uint128 carry = 0;
    for (int j = 0; j < nb; ++j) {
      carry += static_cast<uint128>(a[i]) * b[j] + p[i + j];
      p[i + j] = static_cast<std::uint64_t>(carry);
      carry >>= 64;
    }
    p[i + nb] = static_cast<std::uint64_t>(carry);
  }
}

// Bits [from, from + 64) of the n-word integer a (zeros past either end).
inline std::uint64_t word_at(const std::uint64_t *a, int n, int from) {
  if (from <= -64 || from >= 64 * n) return 0;
  if (from < 0) return a[0] << -from;
  const int word = from / 64;
  const int bit = from % 64;
  const std::uint64_t lo = a[word];
  const std::uint64_t hi = word + 1 < n ? a[word + 1] : 0;
  return bit == 0 ? lo : (lo >> bit) | (hi << (64 - bit));
}

// The number of significant bits of the n-word integer a (0 for a = 0).
inline int bit_length(const std::uint64_t *a, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (a[i] != 0) return 64 * i + 64 - __builtin_clzll(a[i]);
  }
  return 0;
}

// a * b, truncated to Q1.(64 L - 1): bits 64 L - 1 and up of the exact product.
template <int L>
inline Fixed<L> multiply(const Fixed<L> &a, const Fixed<L> &b) {
  std::uint64_t p[2 * L];
  multiply_words(a.w, L, b.w, L, p);
  Fixed<L> r;
  for (int i = 0; i < L; ++i) r.w[i] = word_at(p, 2 * L, 64 * (L + i) - 1);
  return r;
}

// a + b and a - b, exact; the callers keep the results in [0, 2).
template <int L>
inline Fixed<L> add(const Fixed<L> &a, const Fixed<L> &b) {
  Fixed<L> r;
  std::uint64_t carry = 0;
  for (int i = 0; i < L; ++i) {
    const uint128 s = static_cast<uint128>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<std::uint64_t>(s);
    carry = static_cast<std::uint64_t>(s >> 64);
  }
  return r;
}

template <int L>
inline Fixed<L> subtract(const Fixed<L> &a, const Fixed<L> &b) {
  Fixed<L> r;
  std::uint64_t borrow = 0;
  for (int i = 0; i < L; ++i) {
    const std::uint64_t d = a.w[i] - b.w[i];
    const std::uint64_t borrow_out = (a.w[i] < b.w[i]) || (d < borrow);
    r.w[i] = d - borrow;
    borrow = borrow_out;
  }
  return r;
}

// The value M * 2^exponent of the n-word integer M (n <= 8), correctly
// rounded to a double (subnormals and overflow included), when M carries a
// relative error below 2^-error_bits. Returns false when that error could put
// the exact value on the other side of a midpoint between doubles; *result
// then holds the rounding of M itself. M must be nonzero and represent a
// value that is not a midpoint (true of every irrational value).
inline bool round_to_double(const std::uint64_t *m, int n, int exponent, int error_bits, bool negative,
                            double *result) {
  const int length = bit_length(m, n);
  const int lead = exponent + length - 1;  // the exponent of M's top bit
  const double sign = negative ? -1.0 : 1.0;
  if (lead >= 1024) {
    *result = sign * __builtin_inf();
    return true;
  }
  // Bits kept: 53, fewer for a subnormal (the last one of weight 2^-1074).
  const int kept = lead >= -1022 ? 53 : lead + 1075;
  if (kept < 0) {  // below 2^-1075: rounds to zero
    *result = sign * 0.0;
    return true;
  }
  const int dropped = length - kept;  // >= 1: M has at least 64 bits here
  // |error| < M 2^-error_bits < 2^(length - error_bits), within 2^slack
  // units. Undecided when the dropped bits from `slack` to the rounding bit
  // could cross the half: 1000...0 or 0111...1 between the rounding bit and
  // bit slack.
  const int slack = length - error_bits + 1 > 0 ? length - error_bits + 1 : 0;
  const bool round_bit = ((word_at(m, n, dropped - 1) & 1) != 0);
  bool field_all_equal = true;  // bits [slack, dropped - 1) all equal to !round_bit
  const std::uint64_t want = round_bit ? 0 : ~std::uint64_t{0};
  for (int from = slack; from < dropped - 1; from += 64) {
    const int count = dropped - 1 - from < 64 ? dropped - 1 - from : 64;
    const std::uint64_t mask = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    if (((word_at(m, n, from) ^ want) & mask) != 0) {
      field_all_equal = false;
      break;
    }
  }
  const std::uint64_t kept_bits = kept == 0 ? 0 : word_at(m, n, dropped) & ((std::uint64_t{1} << kept) - 1);
  const std::uint64_t q = kept_bits + (round_bit ? 1 : 0);
  if (lead == 1023 && (q >> 53) != 0) {
    *result = sign * __builtin_inf();  // rounded up to 2^1024
    return !field_all_equal;
  }
  // q 2^scale is a double: q <= 2^53 and the scale is at least 2^-1074.
  // The products by normal powers of two below are exact.
  int scale = exponent + dropped;
  double v = static_cast<double>(q);
  if (scale < -1022) {
    v *= from_bits(static_cast<std::uint64_t>(scale + 200 + 1023) << 52);
    scale = -200;
  }
  *result = sign * (v * from_bits(static_cast<std::uint64_t>(scale + 1023) << 52));
  return !field_all_equal;
}

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_FIXED_POINT_H
