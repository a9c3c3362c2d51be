// Unsigned integers of up to 640 bits, just enough for exact comparisons of
// a double against the 4th or 10th power of a 54-bit midpoint.
#ifndef TOLVEX_MATH_WIDE_INTEGER_H
#define TOLVEX_MATH_WIDE_INTEGER_H

#include <cstdint>

namespace tolvex::math {

__extension__ typedef unsigned __int128 uint128;  // a GCC and Clang extension

struct WideInteger {
  static constexpr int kLimbs = 10;
  std::uint64_t limb[kLimbs] = {};  // little-endian 64-bit limbs
  int size = 0;                      // limbs in use; limb[size..] are zero
};

inline WideInteger wide(std::uint64_t v) {
  WideInteger w;
  w.limb[0] = v;
  w.size = v != 0 ? 1 : 0;
  return w;
}

// a * b; the product must fit in kLimbs limbs.
inline WideInteger multiply(const WideInteger &a, const WideInteger &b) {
  WideInteger r;
  for (int i = 0; i < a.size; ++i) {
    uint128 carry = 0;
    for (int j = 0; j < b.size; ++j) {
      carry += static_cast<uint128>(a.limb[i]) * b.limb[j] + r.limb[i + j];
      r.limb[i + j] = static_cast<std::uint64_t>(carry);
      carry >>= 64;
    }
    if (i + b.size < WideInteger::kLimbs) r.limb[i + b.size] = static_cast<std::uint64_t>(carry);
  }
  r.size = a.size + b.size < WideInteger::kLimbs ? a.size + b.size : WideInteger::kLimbs;
  while (r.size > 0 && r.limb[r.size - 1] == 0) --r.size;
  return r;
}

// v * 2^shift for v < 2^64; the result must fit in kLimbs limbs.
inline WideInteger shifted(std::uint64_t v, int shift) {
  WideInteger r;
  int word = shift / 64;
  int bit = shift % 64;
  r.limb[word] = v << bit;
  if (bit != 0 && word + 1 < WideInteger::kLimbs) r.limb[word + 1] = v >> (64 - bit);
  r.size = word + 2 <= WideInteger::kLimbs ? word + 2 : WideInteger::kLimbs;
  while (r.size > 0 && r.limb[r.size - 1] == 0) --r.size;
  return r;
}

// -1, 0 or 1 as a <, = or > b.
inline int compare(const WideInteger &a, const WideInteger &b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

// a - b for a >= b.
inline WideInteger subtract(const WideInteger &a, const WideInteger &b) {
  WideInteger r;
  std::uint64_t borrow = 0;
  for (int i = 0; i < a.size; ++i) {
    std::uint64_t bi = i < b.size ? b.limb[i] : 0;
    std::uint64_t d = a.limb[i] - bi;
    std::uint64_t borrow_out = (a.limb[i] < bi) || (d < borrow);
    r.limb[i] = d - borrow;
    borrow = borrow_out;
  }
  r.size = a.size;
  while (r.size > 0 && r.limb[r.size - 1] == 0) --r.size;
  return r;
}

// The number of significant bits of a (0 for a = 0).
inline int bit_length(const WideInteger &a) {
  if (a.size == 0) return 0;
  return 64 * (a.size - 1) + (64 - __builtin_clzll(a.limb[a.size - 1]));
}

// Bits [from, from + 64) of a, as an integer (bits beyond a's length are 0).
inline std::uint64_t bits_at(const WideInteger &a, int from) {
  int word = from / 64;
  int bit = from % 64;
  std::uint64_t lo = word < a.size ? a.limb[word] : 0;
  std::uint64_t hi = word + 1 < a.size ? a.limb[word + 1] : 0;
  return bit == 0 ? lo : (lo >> bit) | (hi << (64 - bit));
}

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_WIDE_INTEGER_H
