// The shortest decimal that reads back as the same value: how the library's
// files, the tool's output and the generators print numbers, in one place.
//
// An extended result is printed from its 80 bits, by integer arithmetic
// alone, so that every platform prints the same text for the same value
// (aarch64's long double is binary128, whose own forms are longer): the
// shortest decimal that identifies the 80-bit value (the nearest of those,
// ties to the even digit), and the hexadecimal form glibc gives x86-64's
// long double.
#ifndef TOLVEX_COMMON_SHORTEST_H
#define TOLVEX_COMMON_SHORTEST_H

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "extended.h"

namespace tolvex {

inline std::string shortest(double v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

namespace text_detail {

// A nonnegative integer of up to 16640 bits, in 32-bit words, low first:
// enough for 2^16384 scaled by 10^4951, the widest the 80-bit format needs.
struct Big {
  static constexpr int kWords = 528;
  std::uint32_t w[kWords];
  int size = 0;  // words in use; the rest are not read

  explicit Big(std::uint64_t v = 0) {
    w[0] = static_cast<std::uint32_t>(v);
    w[1] = static_cast<std::uint32_t>(v >> 32);
    size = w[1] != 0 ? 2 : w[0] != 0 ? 1 : 0;
  }
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t p = static_cast<std::uint64_t>(w[i]) * factor + carry;
      w[i] = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) w[size++] = static_cast<std::uint32_t>(carry);
  }
  void multiply_power_of_ten(int k) {
    for (; k >= 9; k -= 9) multiply(1000000000);
    static constexpr std::uint32_t kSmall[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (k > 0) multiply(kSmall[k]);
  }
  void shift_left(int bits) {
    if (size == 0 || bits == 0) return;
    const int words = bits / 32;
    const int rest = bits % 32;
    int top = size + words;
    w[top] = 0;
    for (int i = size - 1; i >= 0; --i) {
      const std::uint64_t v = static_cast<std::uint64_t>(w[i]) << rest;
      w[i + words + 1] |= static_cast<std::uint32_t>(v >> 32);
      w[i + words] = static_cast<std::uint32_t>(v);
    }
    for (int i = 0; i < words; ++i) w[i] = 0;
    size = top + 1;
    while (size > 0 && w[size - 1] == 0) --size;
  }
  std::uint32_t divide(std::uint32_t divisor) {  // returns the remainder
    std::uint64_t rest = 0;
    for (int i = size - 1; i >= 0; --i) {
      const std::uint64_t v = rest << 32 | w[i];
      w[i] = static_cast<std::uint32_t>(v / divisor);
      rest = v % divisor;
    }
    while (size > 0 && w[size - 1] == 0) --size;
    return static_cast<std::uint32_t>(rest);
  }
  void subtract(const Big &b) {  // *this >= b
    std::int64_t borrow = 0;
    for (int i = 0; i < size; ++i) {
      std::int64_t d = static_cast<std::int64_t>(w[i]) - (i < b.size ? b.w[i] : 0) - borrow;
      borrow = d < 0;
      w[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    while (size > 0 && w[size - 1] == 0) --size;
  }
};

// Sign of (a + b) - c.
inline int compare_sum(const Big &a, const Big &b, const Big &c) {
  // The sum, word by word, then compared from the top.
  std::uint32_t sum[Big::kWords + 1];
  const int n = (a.size > b.size ? a.size : b.size);
  std::uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t s = static_cast<std::uint64_t>(i < a.size ? a.w[i] : 0) + (i < b.size ? b.w[i] : 0) + carry;
    sum[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
  int size = n;
  if (carry != 0) sum[size++] = static_cast<std::uint32_t>(carry);
  while (size > 0 && sum[size - 1] == 0) --size;
  if (size != c.size) return size < c.size ? -1 : 1;
  for (int i = size - 1; i >= 0; --i) {
    if (sum[i] != c.w[i]) return sum[i] < c.w[i] ? -1 : 1;
  }
  return 0;
}

inline int compare(const Big &a, const Big &b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

// The shortest digits identifying m * 2^e (m > 0) among the 80-bit values,
// and the decimal exponent k with value ~ 0.digits * 10^k. low_half_gap is
// true where the spacing below the value is half that above it (a power of
// two significand); inclusive where the interval's ends read back as the
// value (an even significand, by ties to even).
inline std::string digits_of(std::uint64_t m, int e, bool low_half_gap, int *exponent) {
  // value = r / s, half gaps m_plus / s above and m_minus / s below; all
  // scaled by 4 (by 2 more where the gap below is the smaller) to stay integer.
  Big r(m), s(1), m_plus(1), m_minus(1);
  const int extra = low_half_gap ? 1 : 0;
  r.shift_left(2 + extra);
  s.shift_left(2 + extra);
  m_plus.shift_left(1 + extra);
  m_minus.shift_left(1);
  if (e >= 0) {
    r.shift_left(e);
    m_plus.shift_left(e);
    m_minus.shift_left(e);
  } else {
    s.shift_left(-e);
  }
  // k from log10(value), maybe one too small; then scaled so that
  // value / 10^k lies below 1 (its interval's top included).
  const int bits = 64 - __builtin_clzll(m) + e;  // value < 2^bits
  int k = static_cast<int>(std::floor(static_cast<double>(bits - 1) * 0.30102999566398114 - 1e-9));
  if (k >= 0) {
    s.multiply_power_of_ten(k);
  } else {
    r.multiply_power_of_ten(-k);
    m_plus.multiply_power_of_ten(-k);
    m_minus.multiply_power_of_ten(-k);
  }
  const bool inclusive = (m & 1) == 0;
  while (compare_sum(r, m_plus, s) >= (inclusive ? 0 : 1)) {
    s.multiply(10);
    ++k;
  }
  *exponent = k;
  std::string digits;
  for (;;) {
    r.multiply(10);
    m_plus.multiply(10);
    m_minus.multiply(10);
    int d = 0;
    while (compare(r, s) >= 0) {
      r.subtract(s);
      ++d;
    }
    const int c_low = compare(r, m_minus);
    const bool low = inclusive ? c_low <= 0 : c_low < 0;
    const int c_high = compare_sum(r, m_plus, s);
    const bool high = inclusive ? c_high >= 0 : c_high > 0;
    if (!low && !high) {
      digits += static_cast<char>('0' + d);
      continue;
    }
    bool up = high;
    if (low && high) {
      const int c = compare_sum(r, r, s);  // 2r against s: which end is nearer
      up = c > 0 || (c == 0 && d % 2 != 0);
    }
    if (up) {
      // A 9 that rounds up carries into the digits before it.
      ++d;
      while (d == 10 && !digits.empty()) {
        d = digits.back() - '0' + 1;
        digits.pop_back();
      }
      if (d == 10) {
        d = 1;
        ++*exponent;
      }
    }
    digits += static_cast<char>('0' + d);
    return digits;
  }
}

// The decimal digits of the integer m * 2^e, e >= 0.
inline std::string integer_digits(std::uint64_t m, int e) {
  Big v(m);
  v.shift_left(e);
  std::string digits;
  while (v.size > 0) {
    std::uint32_t chunk = v.divide(1000000000);
    for (int i = 0; i < 9 && (v.size > 0 || chunk != 0); ++i) {
      digits.insert(digits.begin(), static_cast<char>('0' + chunk % 10));
      chunk /= 10;
    }
  }
  return digits.empty() ? "0" : digits;
}

// The text of a NaN, an infinity or a zero (zero_text for +0) into *text,
// signed as C prints them; false for any other value.
inline bool special_text(X87Bits v, const char *zero_text, std::string *text) {
  const std::string sign = x87::sign_of(v) != 0 ? "-" : "";
  if (x87::is_nan(v)) *text = sign + "nan";
  else if (x87::is_infinite(v)) *text = sign + "inf";
  else if (x87::is_zero(v)) *text = sign + zero_text;
  else return false;
  return true;
}

}  // namespace text_detail

// The shortest decimal that reads back as this 80-bit value, in the form
// std::to_chars gives x86-64's long double: fixed or scientific, whichever
// is shorter (fixed on a tie); a fixed form that the shortest digits would
// end in zeros is the value's exact integer instead (the value is an integer
// there); "inf", "nan", signed.
inline std::string shortest(X87Bits v) {
  std::string special;
  if (text_detail::special_text(v, "0", &special)) return special;
  const std::string sign = x87::sign_of(v) != 0 ? "-" : "";
  const int field = v.sign_exponent & x87::kMaxField;
  const int e = (field == 0 ? 1 : field) - x87::kBias - 63;
  const bool low_half_gap = v.significand == x87::kIntegerBit && field > 1;
  int k = 0;
  const std::string d = text_detail::digits_of(v.significand, e, low_half_gap, &k);
  const int n = static_cast<int>(d.size());
  std::string scientific = d.substr(0, 1);
  if (n > 1) scientific += "." + d.substr(1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "e%c%02d", k - 1 < 0 ? '-' : '+', k - 1 < 0 ? 1 - k : k - 1);
  scientific += exponent;
  std::string fixed;
  if (k <= 0) {
    fixed = "0." + std::string(-k, '0') + d;
  } else if (k < n) {
    fixed = d.substr(0, k) + "." + d.substr(k);
  } else {
    fixed = d + std::string(k - n, '0');
  }
  if (fixed.size() > scientific.size()) return sign + scientific;
  if (k > n) return sign + (e >= 0 ? text_detail::integer_digits(v.significand, e) : std::to_string(v.significand >> -e));
  return sign + fixed;
}

inline std::string shortest(long double v) { return shortest(x87_bits(v)); }

// The hexadecimal form of an 80-bit value, as glibc's %La prints x86-64's
// long double: the significand's top four bits as the leading digit, the
// other 60 in 15 digits without trailing zeros, the binary exponent of the
// leading digit ("0x8p-3" is 1, "0xcp-2" is 3); subnormals with the
// smallest normal's exponent.
inline std::string hexadecimal(X87Bits v) {
  std::string special;
  if (text_detail::special_text(v, "0x0p+0", &special)) return special;
  const std::string sign = x87::sign_of(v) != 0 ? "-" : "";
  const int field = v.sign_exponent & x87::kMaxField;
  const int exponent = (field == 0 ? 1 : field) - x87::kBias - 3;
  char digits[24];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(v.significand));
  std::string fraction(digits + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  char tail[16];
  std::snprintf(tail, sizeof tail, "p%+d", exponent);
  return sign + "0x" + digits[0] + (fraction.empty() ? "" : "." + fraction) + tail;
}

inline std::string hexadecimal(long double v) { return hexadecimal(x87_bits(v)); }

}  // namespace tolvex

#endif  // TOLVEX_COMMON_SHORTEST_H
