// The software 80-bit type against the x87 unit: every operation on
// operands of every kind, and the sequences the objectives form, bit for
// bit. Natively on x86-64, where the x87 unit is the judge.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "extended.h"
#include "shortest.h"
#include "splitmix64.h"

namespace {

using tolvex::SoftExtended;
using tolvex::X87Bits;
namespace x87 = tolvex::x87;

static_assert(LDBL_MANT_DIG == 64, "the judge is the x87 unit");

constexpr int kOperationsPerKind = 10'000'000;

long double hardware(X87Bits b) { return x87::to_long_double(b); }
X87Bits bits(long double v) { return x87::from_long_double(v); }
bool same(X87Bits a, X87Bits b) { return a.significand == b.significand && a.sign_exponent == b.sign_exponent; }

std::string show(X87Bits b) {
  char text[64];
  std::snprintf(text, sizeof text, "%04x:%016llx", b.sign_exponent, static_cast<unsigned long long>(b.significand));
  return text;
}

// Operands of every kind the arithmetic distinguishes.
struct Operands {
  tolvex::SplitMix64 random{0};

  std::uint64_t next() { return random.next(); }

  // A significand: full random, or with few set bits (whose sums, products
  // and quotients land exactly on ties), or all ones (carries).
  std::uint64_t significand() {
    const std::uint64_t r = next();
    switch (next() % 4) {
      case 0: return x87::kIntegerBit | (r & (~std::uint64_t{0} << (next() % 64)));
      case 1: return ~std::uint64_t{0} << (next() % 3);
      default: return x87::kIntegerBit | r;
    }
  }

  X87Bits nan() {
    // Few payloads, so that two NaNs often tie; quiet and signaling.
    std::uint64_t payload = (next() % 4) << (next() % 2 != 0 ? 0 : 40);
    if (next() % 2 != 0) payload |= x87::kQuietBit;
    if ((payload & ~x87::kQuietBit) == 0 && (payload & x87::kQuietBit) == 0) payload = 1;
    return {x87::kIntegerBit | payload, static_cast<std::uint16_t>((next() % 2) << 15 | 0x7FFF)};
  }

  X87Bits of_field(int field) {
    return {significand(), static_cast<std::uint16_t>((next() % 2) << 15 | field)};
  }

  X87Bits any() {
    const std::uint64_t kind = next() % 16;
    switch (kind) {
      case 0: return of_field(0x7FF0 + static_cast<int>(next() % 15));  // near overflow
      case 1: return of_field(1 + static_cast<int>(next() % 80));       // near underflow
      case 2: {                                                         // subnormal
        const std::uint64_t s = significand() >> (1 + next() % 63);
        return {s, static_cast<std::uint16_t>((next() % 2) << 15)};
      }
      case 3: return x87::zero(next() % 2);
      case 4: return x87::infinity(next() % 2);
      case 5: return nan();
      case 6: {  // a double of any size, subnormals included
        std::uint64_t d = next();
        double v;
        std::memcpy(&v, &d, sizeof v);
        return bits(static_cast<long double>(v));
      }
      case 7: return of_field(16383 - 1100 + static_cast<int>(next() % 2200));  // the double range
      default: return of_field(16383 - 70 + static_cast<int>(next() % 140));   // near 1
    }
  }

  // A partner for a: often of an exponent close to a's, so that additions
  // align, cancel and carry.
  X87Bits partner(X87Bits a) {
    if (next() % 2 == 0) return any();
    const int field = a.sign_exponent & 0x7FFF;
    const int close = field - 2 + static_cast<int>(next() % 72);
    if (field == 0 || field == 0x7FFF || close <= 0 || close >= 0x7FFF) return any();
    return of_field(close);
  }
};

struct Operation {
  const char *name;
  X87Bits (*soft)(X87Bits, X87Bits);
  long double (*native)(long double, long double);
};

const Operation kOperations[] = {
    {"add", x87::add, [](long double a, long double b) { return a + b; }},
    {"subtract", x87::subtract, [](long double a, long double b) { return a - b; }},
    {"multiply", x87::multiply, [](long double a, long double b) { return a * b; }},
    {"divide", x87::divide, [](long double a, long double b) { return a / b; }},
};

TEST(SoftExtended, ArithmeticMatchesTheX87Unit) {
  for (const Operation &op : kOperations) {
    Operands gen;
    gen.random.state = 0x5EED0000 + static_cast<std::uint64_t>(op.name[0]);
    int failures = 0;
    for (int i = 0; i < kOperationsPerKind && failures < 10; ++i) {
      X87Bits a = gen.any();
      X87Bits b = gen.partner(a);
      if (gen.next() % 2 != 0) std::swap(a, b);
      const X87Bits expected = bits(op.native(hardware(a), hardware(b)));
      const X87Bits got = op.soft(a, b);
      if (!same(expected, got)) {
        ++failures;
        ADD_FAILURE() << op.name << "(" << show(a) << ", " << show(b) << "): x87 " << show(expected) << ", soft "
                      << show(got);
      }
    }
  }
}

TEST(SoftExtended, ConversionsAndComparisonsMatchTheX87Unit) {
  Operands gen;
  gen.random.state = 77;
  int failures = 0;
  for (int i = 0; i < kOperationsPerKind && failures < 10; ++i) {
    const X87Bits a = gen.any();
    const X87Bits b = gen.partner(a);
    const long double ha = hardware(a);
    const long double hb = hardware(b);
    // To double: one rounding, subnormal doubles, overflow, NaN payloads.
    const double expected = static_cast<double>(ha);
    const double got = x87::to_double(a);
    if (std::memcmp(&expected, &got, sizeof got) != 0) {
      ++failures;
      ADD_FAILURE() << "to_double(" << show(a) << "): " << expected << " vs " << got;
    }
    // From double: exact, a signaling NaN quieted.
    std::uint64_t raw = gen.next();
    double d;
    std::memcpy(&d, &raw, sizeof d);
    if (!same(bits(static_cast<long double>(d)), x87::from_double(d))) {
      ++failures;
      ADD_FAILURE() << "from_double(" << std::hex << raw << ")";
    }
    const int c = x87::compare(a, b);
    const int want = ha < hb ? -1 : ha > hb ? 1 : ha == hb ? 0 : 2;
    if (c != want) {
      ++failures;
      ADD_FAILURE() << "compare(" << show(a) << ", " << show(b) << "): " << want << " vs " << c;
    }
  }
}

// binary128 holds every 80-bit value: there and back is the identity, and a
// value with more bits rounds as GCC's own conversion (libgcc) rounds it.
TEST(SoftExtended, Binary128ConversionsAreExactAndRoundToNearest) {
  Operands gen;
  gen.random.state = 128;
  int failures = 0;
  for (int i = 0; i < 2'000'000 && failures < 10; ++i) {
    const X87Bits a = gen.any();
    std::uint64_t words[2];
    x87::to_binary128(a, words);
    if (!x87::is_nan(a)) {
      const __float128 wide = static_cast<__float128>(hardware(a));
      std::uint64_t expected[2];
      std::memcpy(expected, &wide, sizeof expected);
      if (words[0] != expected[0] || words[1] != expected[1]) {
        ++failures;
        ADD_FAILURE() << "to_binary128(" << show(a) << ")";
      }
    }
    if (!same(x87::from_binary128(words), a)) {
      ++failures;
      ADD_FAILURE() << "binary128 round trip of " << show(a);
    }
    // Any binary128 value, NaNs aside (libgcc's conversion quiets them).
    std::uint64_t any[2] = {gen.next(), gen.next()};
    if (gen.next() % 2 != 0) any[1] = (any[1] & 0x8000FFFFFFFFFFFFULL) | ((gen.next() % 200) << 48);  // subnormal x87
    __float128 q;
    std::memcpy(&q, any, sizeof q);
    if (q != q) continue;
    const X87Bits expected = bits(static_cast<long double>(q));
    if (!same(x87::from_binary128(any), expected)) {
      ++failures;
      ADD_FAILURE() << "from_binary128(" << std::hex << any[1] << ":" << any[0] << "): x87 " << show(expected)
                    << ", soft " << show(x87::from_binary128(any));
    }
  }
}

// The chains the objectives run: running sums of squares (F1), running
// products past the double range (F7, F5), squared prefix sums (F8), the
// extended quotient rounded to double (F5), at every step.
TEST(SoftExtended, ObjectiveSequencesMatchTheX87Unit) {
  tolvex::SplitMix64 random{2026};
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * ((random.next() >> 11) * 0x1p-53); };
  for (int run = 0; run < 2000; ++run) {
    long double sum = 0.0L, product = 1.0L, prefix = 0.0L, squares = 0.0L;
    SoftExtended soft_sum = 0.0, soft_product = 1.0, soft_prefix = 0.0, soft_squares = 0.0;
    const double scale = run % 3 == 0 ? 1e150 : run % 3 == 1 ? 100.0 : 1e-150;
    for (int i = 0; i < 1000; ++i) {
      const double z = uniform(-scale, scale);
      const double r = uniform(1.0, 40.0);
      sum += static_cast<long double>(z) * static_cast<long double>(z);
      soft_sum += SoftExtended(z) * SoftExtended(z);
      product *= std::fabs(z);
      soft_product *= SoftExtended(std::fabs(z));
      prefix += z;
      soft_prefix += z;
      squares += prefix * prefix;
      soft_squares += soft_prefix * soft_prefix;
      const double quotient = static_cast<double>(static_cast<long double>(z) / static_cast<long double>(r));
      const double soft_quotient = static_cast<double>(SoftExtended(z) / SoftExtended(r));
      ASSERT_TRUE(same(bits(sum), soft_sum.bits())) << "sum of squares, run " << run << " step " << i;
      ASSERT_TRUE(same(bits(product), soft_product.bits())) << "product, run " << run << " step " << i;
      ASSERT_TRUE(same(bits(squares), soft_squares.bits())) << "squared prefix sums, run " << run << " step " << i;
      ASSERT_EQ(std::memcmp(&quotient, &soft_quotient, sizeof quotient), 0) << "quotient " << z << " / " << r;
      ASSERT_EQ(static_cast<double>(sum), static_cast<double>(soft_sum)) << "sum to double";
    }
  }
}

// The text of an 80-bit value, from its bits alone, is what x86-64's own
// long double printing gives: std::to_chars's shortest form and glibc's %La.
TEST(ExtendedText, MatchesTheNativePrinting) {
  Operands gen;
  gen.random.state = 10;
  int failures = 0;
  auto check = [&](X87Bits a) {
    const long double v = hardware(a);
    char text[128];
    const auto r = std::to_chars(text, text + sizeof text, v);
    const std::string expected(text, r.ptr);
    const std::string got = tolvex::shortest(a);
    std::snprintf(text, sizeof text, "%La", v);
    const std::string hex = tolvex::hexadecimal(a);
    if (got != expected || hex != text) {
      ++failures;
      ADD_FAILURE() << show(a) << ": to_chars " << expected << ", ours " << got << "; %La " << text << ", ours " << hex;
    }
  };
  // Powers of two and ten, and their neighbours: the narrow gap below a
  // power of two, and decimal ties; the extremes of the range.
  for (int field = 0; field < 0x7FFF; field += field < 20 || field > 0x7FE0 ? 1 : 97) {
    for (std::uint64_t s : {x87::kIntegerBit, x87::kIntegerBit + 1, ~std::uint64_t{0}, std::uint64_t{1}}) {
      if (field != 0 && (s & x87::kIntegerBit) == 0) continue;
      check({s, static_cast<std::uint16_t>(field)});
    }
  }
  for (long double p = 1.0L; p < 1e4000L; p *= 10.0L) {
    check(bits(p));
    check(bits(1.0L / p));
  }
  for (int i = 0; i < 100'000 && failures < 10; ++i) check(gen.any());
  // Short decimals and integers, whose shortest forms are short.
  for (int i = 0; i < 100'000 && failures < 10; ++i) {
    const long double v = static_cast<long double>(static_cast<std::int64_t>(gen.next() % 2000001) - 1000000) /
                          static_cast<long double>(std::uint64_t{1} << (gen.next() % 40));
    check(bits(v));
    check(bits(static_cast<long double>(gen.next() >> (gen.next() % 64))));
  }
}

}  // namespace
