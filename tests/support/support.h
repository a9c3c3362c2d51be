// Test helpers: bitwise comparison, the list of every exported function, and
// a guard that restores the library's tables after a test writes them.
#ifndef TOLVEX_TESTS_SUPPORT_H
#define TOLVEX_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog.h"
#include "extended.h"
#include "shortest.h"
#include "tolvex.h"

namespace tolvex_test {

// The catalog of exported functions and tables, for every test.
using namespace tolvex::catalog;

// A whole file's bytes ("" when it cannot be read).
inline std::string slurp(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::uint64_t bits_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The 80 bits of a long double result (on x86-64 the x87 value's; the 48
// padding bits are not part of the value and are never compared).
struct Bits80 {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  bool operator==(const Bits80 &o) const { return significand == o.significand && sign_exponent == o.sign_exponent; }
};

inline Bits80 bits_of(long double v) {
  const tolvex::X87Bits b = tolvex::x87_bits(v);
  return {b.significand, b.sign_exponent};
}

// Expected values are computed as the library computes: in the 80-bit
// format (the hardware's long double on x86-64, the software type on
// aarch64), and results brought into it with extended_from.
using tolvex::Extended;
using tolvex::extended_from;

inline std::string hex(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%a", v);
  return s;
}
inline std::string hex(long double v) { return tolvex::hexadecimal(v); }

// A double literal carried into extended precision unchanged (a decimal
// literal with the L suffix would round the decimal to 64 bits instead).
inline long double widen(double v) { return v; }

// Bit-for-bit equality (+0 and -0 differ, NaNs compare by payload).
inline testing::AssertionResult same_bits(double actual, double expected) {
  if (bits_of(actual) == bits_of(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << hex(actual) << " != " << hex(expected);
}
inline testing::AssertionResult same_bits(long double actual, long double expected) {
  if (bits_of(actual) == bits_of(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << hex(actual) << " != " << hex(expected);
}
#if !TOLVEX_EXTENDED_IN_HARDWARE
inline testing::AssertionResult same_bits(long double actual, Extended expected) {
  return same_bits(actual, tolvex::to_long_double(expected));
}
#endif

// Snapshots every table and restores it when the test ends, so tests that
// write tables leave the library as they found it.
class TableGuard : public testing::Test {
 protected:
  void SetUp() override {
    for (const TableInfo &t : tables()) saved_.emplace_back(t.data, t.data + t.length);
  }
  void TearDown() override {
    for (std::size_t k = 0; k < tables().size(); ++k) {
      std::memcpy(tables()[k].data, saved_[k].data(), saved_[k].size() * sizeof(double));
    }
  }

 private:
  std::vector<std::vector<double>> saved_;
};

}  // namespace tolvex_test

#endif  // TOLVEX_TESTS_SUPPORT_H
