// The correctly rounded math layer against MPFR: random arguments of the
// objectives' kind and over all bit patterns, the special values, and the
// committed hard cases. The powers are checked in both of their builds, with
// and without FMA, which must agree bit for bit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "math_arguments.h"
#include "math_reference.h"

namespace {

using tolvex::reference::MathFunction;
namespace cr = tolvex::math::correctly_rounded;

bool is_power(MathFunction f) { return f == MathFunction::quarter_power || f == MathFunction::tenth_power; }

cr::Function power_of(MathFunction f) {
  return f == MathFunction::quarter_power ? cr::Function::quarter_power : cr::Function::tenth_power;
}

std::vector<cr::Build> builds() {
  std::vector<cr::Build> b = {cr::Build::plain};
  if (cr::cpu_has_fma()) b.push_back(cr::Build::fma);
  return b;
}

cr::Function function_of(MathFunction f) {
  switch (f) {
    case MathFunction::cos: return cr::Function::cos;
    case MathFunction::sin: return cr::Function::sin;
    case MathFunction::exp: return cr::Function::exp;
    default: return power_of(f);
  }
}

// Every way the library can compute f(x): for the powers, each build; for
// cos, sin and exp, the portable functions and the dispatched ones (LLVM's
// on a CPU with AVX2 and FMA).
std::vector<std::pair<std::string, double>> computed(MathFunction f, double x) {
  if (!is_power(f)) {
    double portable = 0;
    cr::portable_path(function_of(f), x, &portable);
    return {{" (portable)", portable}, {" (dispatched)", tolvex::reference::evaluate(f, x)}};
  }
  std::vector<std::pair<std::string, double>> out;
  for (cr::Build b : builds()) {
    double r = 0;
    cr::power_path(power_of(f), b, x, &r);
    out.emplace_back(b == cr::Build::fma ? " (FMA build)" : " (plain build)", r);
  }
  out.emplace_back(" (dispatched)", tolvex::reference::evaluate(f, x));
  return out;
}

struct Mismatches {
  std::uint64_t count = 0;
  std::string first;
};

void check(tolvex::reference::MathReference &reference, MathFunction f, double x, Mismatches &m) {
  const double expected = reference(f, x);
  for (const auto &[how, got] : computed(f, x)) {
    if (tolvex::reference::same_bits(got, expected)) continue;
    if (m.count++ < 5) {
      char text[160];
      std::snprintf(text, sizeof text, "%s(%a) = %a%s, MPFR %a\n", tolvex::reference::name_of(f), x, got, how.c_str(),
                    expected);
      m.first += text;
    }
  }
}

// One line of the committed hard-case file: function, argument, origin.
struct HardCase {
  MathFunction f;
  double x;
  std::string origin;  // "accurate" or "glibc"
  int line;
};

// The committed hard cases; a line that names no function fails the test
// that reads them, with the file and line.
std::vector<HardCase> hard_cases() {
  std::vector<HardCase> out;
  std::ifstream in(TOLVEX_MATH_HARD_CASES);
  if (!in) {
    ADD_FAILURE() << "cannot read " << TOLVEX_MATH_HARD_CASES;
    return out;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, argument, origin;
    fields >> name >> argument >> origin;
    MathFunction f;
    if (!tolvex::reference::math_function_named(name, &f)) {
      ADD_FAILURE() << TOLVEX_MATH_HARD_CASES << ":" << number << ": no function '" << name << "'";
      continue;
    }
    out.push_back({f, std::strtod(argument.c_str(), nullptr), origin, number});
  }
  return out;
}

}  // namespace

// 1,000,000 arguments per function, split over the machine's threads.
TEST(MathLayer, AgreesWithMpfrOnAMillionArgumentsPerFunction) {
  constexpr std::uint64_t kArguments = 1000000;
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (MathFunction f : tolvex::reference::kMathFunctions) {
    std::vector<Mismatches> found(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        tolvex::reference::MathReference reference;
        tolvex::SplitMix64 rng{0x5EEDull * (t + 1) + static_cast<std::uint64_t>(f)};
        for (std::uint64_t i = t; i < kArguments; i += threads) check(reference, f, tolvex::reference::argument(f, rng, i), found[t]);
      });
    }
    for (std::thread &t : pool) t.join();
    std::uint64_t total = 0;
    std::string first;
    for (const Mismatches &m : found) {
      total += m.count;
      first += m.first;
    }
    EXPECT_EQ(total, 0u) << tolvex::reference::name_of(f) << ":\n" << first;
  }
}

TEST(MathLayer, SpecialValuesFollowC) {
  const double inf = HUGE_VAL, nan = std::nan(""), tiny = 0x1p-1074, max = DBL_MAX;
  struct Case {
    MathFunction f;
    double x;
    double expected;  // NaN: any NaN
  };
  const Case cases[] = {
      {MathFunction::cos, 0.0, 1.0},    {MathFunction::cos, -0.0, 1.0},  {MathFunction::cos, inf, nan},
      {MathFunction::cos, -inf, nan},   {MathFunction::cos, nan, nan},   {MathFunction::sin, 0.0, 0.0},
      {MathFunction::sin, -0.0, -0.0},  {MathFunction::sin, tiny, tiny}, {MathFunction::sin, inf, nan},
      {MathFunction::sin, nan, nan},    {MathFunction::exp, 0.0, 1.0},   {MathFunction::exp, -0.0, 1.0},
      {MathFunction::exp, inf, inf},    {MathFunction::exp, -inf, 0.0},  {MathFunction::exp, 710.0, inf},
      {MathFunction::exp, -746.0, 0.0}, {MathFunction::exp, nan, nan},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(tolvex::reference::same_bits(tolvex::reference::evaluate(c.f, c.x), c.expected))
        << tolvex::reference::name_of(c.f) << "(" << c.x << ")";
  }
  // The powers: +0 for either zero, +inf for either infinity (C's pow for a
  // positive exponent that is not an odd integer), NaN for negative bases,
  // 1 for 1, and exact fourth roots.
  const Case powers[] = {
      {MathFunction::quarter_power, 0.0, 0.0},       {MathFunction::quarter_power, -0.0, 0.0},
      {MathFunction::quarter_power, inf, inf},       {MathFunction::quarter_power, -inf, inf},
      {MathFunction::quarter_power, -1.0, nan},      {MathFunction::quarter_power, -tiny, nan},
      {MathFunction::quarter_power, nan, nan},       {MathFunction::quarter_power, 1.0, 1.0},
      {MathFunction::quarter_power, 16.0, 2.0},      {MathFunction::quarter_power, 0.0625, 0.5},
      {MathFunction::quarter_power, 6561.0, 9.0},    {MathFunction::quarter_power, 0x1p-1072, 0x1p-268},
      {MathFunction::quarter_power, 0x1p1020, 0x1p255}, {MathFunction::tenth_power, 0.0, 0.0},
      {MathFunction::tenth_power, -0.0, 0.0},        {MathFunction::tenth_power, inf, inf},
      {MathFunction::tenth_power, -inf, inf},        {MathFunction::tenth_power, -2.0, nan},
      {MathFunction::tenth_power, nan, nan},         {MathFunction::tenth_power, 1.0, 1.0},
  };
  for (const Case &c : powers) {
    for (const auto &[how, got] : computed(c.f, c.x)) {
      EXPECT_TRUE(tolvex::reference::same_bits(got, c.expected)) << tolvex::reference::name_of(c.f) << "(" << c.x << ")" << how;
    }
  }
  // The extremes of every function, against MPFR.
  tolvex::reference::MathReference reference;
  Mismatches m;
  for (MathFunction f : tolvex::reference::kMathFunctions) {
    for (double x : {tiny, -tiny, 0x1p-1022, 0x1.fffffffffffffp-1023, max, -max, 0x1p-60, 1e22, 1e300, 709.782712893384,
                     -708.3964185322641, -745.1332191019411, 0.5, 2.0, 3.0, 1.0 + 0x1p-52, 1.0 - 0x1p-53}) {
      check(reference, f, x, m);
    }
  }
  EXPECT_EQ(m.count, 0u) << m.first;
}

TEST(MathLayer, HardCasesAgreeWithMpfr) {
  tolvex::reference::MathReference reference;
  Mismatches m;
  int cases = 0, accurate = 0;
  for (const HardCase &c : hard_cases()) {
    const MathFunction f = c.f;
    const double x = c.x;
    const int line_number = c.line;
    const std::string &origin = c.origin;
    ASSERT_TRUE(origin == "accurate" || origin == "glibc") << TOLVEX_MATH_HARD_CASES << ":" << line_number;
    check(reference, f, x, m);
    ++cases;
    if (origin == "accurate") {
      // Still a case the accurate path decides, in every build: the file
      // keeps that path under test.
      ASSERT_TRUE(is_power(f)) << TOLVEX_MATH_HARD_CASES << ":" << line_number;
      for (cr::Build b : builds()) {
        EXPECT_EQ(cr::power_path(power_of(f), b, x, nullptr), cr::Path::accurate)
            << TOLVEX_MATH_HARD_CASES << ":" << line_number;
      }
      ++accurate;
    }
  }
  EXPECT_EQ(m.count, 0u) << m.first;
  EXPECT_GT(accurate, 100) << "the accurate paths need cases";
  EXPECT_GT(cases - accurate, 1000) << "the glibc disagreements need cases";
}

// Each accurate step of the portable cos, sin and exp on its own (the fast
// path leaves them so few arguments that the 256-bit step would otherwise
// go untested): whatever a step decides is MPFR's result, and it decides
// nearly everything.
TEST(MathLayer, PortableAccurateStepsAgreeWithMpfr) {
  tolvex::reference::MathReference reference;
  const MathFunction functions[] = {MathFunction::cos, MathFunction::sin, MathFunction::exp};
  for (MathFunction f : functions) {
    for (int words : {2, 4}) {
      tolvex::SplitMix64 rng{0xACC0ull + static_cast<std::uint64_t>(f) * 16 + static_cast<std::uint64_t>(words)};
      int tried = 0, decided = 0;
      Mismatches m;
      for (int i = 0; i < 40000; ++i) {
        double x = tolvex::reference::argument(f, rng, static_cast<std::uint64_t>(i));
        if (f == MathFunction::exp ? !(std::fabs(x) >= 0x1p-60 && x > -745.2 && x < 709.8)
                                   : !(std::fabs(x) >= 0x1p-26 && std::isfinite(x))) {
          continue;
        }
        ++tried;
        double got = 0;
        if (!cr::portable_accurate_step(function_of(f), words, x, &got)) continue;
        ++decided;
        const double expected = reference(f, x);
        if (!tolvex::reference::same_bits(got, expected) && m.count++ < 5) {
          char text[160];
          std::snprintf(text, sizeof text, "%s(%a) = %a (%d words), MPFR %a\n", tolvex::reference::name_of(f), x, got,
                        words, expected);
          m.first += text;
        }
      }
      EXPECT_EQ(m.count, 0u) << m.first;
      EXPECT_GT(tried, 10000) << tolvex::reference::name_of(f);
      EXPECT_EQ(decided, tried) << tolvex::reference::name_of(f) << " with " << words << " words";
    }
  }
}

// The portable functions' special results, bit for bit, NaNs included (the
// golden vectors fix the NaNs the objectives return): cos and sin of a NaN or
// an infinity are the default quiet NaN; exp quiets a positive NaN and
// returns a negative one as it is. These are the bits LLVM's functions give,
// which the test compares too on a CPU that runs them.
TEST(MathLayer, PortableSpecialResultsKeepTheirBits) {
  const auto from_bits = tolvex::reference::from_bits;
  const std::uint64_t kDefaultNan = 0x7FF8000000000000ULL;
  struct Case {
    cr::Function f;
    std::uint64_t x;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {cr::Function::cos, 0x7FF0000000000000ULL, kDefaultNan}, {cr::Function::sin, 0xFFF0000000000000ULL, kDefaultNan},
      {cr::Function::cos, 0xFFF8000000000000ULL, kDefaultNan}, {cr::Function::sin, 0x7FF0000000000001ULL, kDefaultNan},
      {cr::Function::sin, 0x8000000000000000ULL, 0x8000000000000000ULL},
      {cr::Function::exp, 0x7FF0000000000001ULL, 0x7FF8000000000001ULL},
      {cr::Function::exp, 0xFFF4000000000123ULL, 0xFFF4000000000123ULL},
      {cr::Function::exp, 0xFFF8000000000000ULL, 0xFFF8000000000000ULL},
      {cr::Function::exp, 0xFFF0000000000000ULL, 0}, {cr::Function::exp, 0x7FF0000000000000ULL, 0x7FF0000000000000ULL},
  };
  for (const Case &c : cases) {
    double got = 0;
    EXPECT_EQ(cr::portable_path(c.f, from_bits(c.x), &got), cr::Path::special);
    std::uint64_t bits;
    std::memcpy(&bits, &got, sizeof bits);
    EXPECT_EQ(bits, c.expected) << std::hex << "argument 0x" << c.x;
    if (cr::uses_llvm_functions()) {
      const double llvm = c.f == cr::Function::cos ? cr::cos(from_bits(c.x))
                          : c.f == cr::Function::sin ? cr::sin(from_bits(c.x))
                                                     : cr::exp(from_bits(c.x));
      std::memcpy(&bits, &llvm, sizeof bits);
      EXPECT_EQ(bits, c.expected) << std::hex << "LLVM's function, argument 0x" << c.x;
    }
  }
}

// ---- The array kernels: every path gives the scalar function's bits ----

namespace {

using tolvex::reference::evaluate_each;

// Each path's results for x (out of place, and in place), against one
// scalar call per element; the mismatches are counted and the first named.
void check_kernels(MathFunction f, const std::vector<double> &x, Mismatches &m) {
  std::vector<double> expected(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) expected[i] = tolvex::reference::evaluate(f, x[i]);
  for (cr::Kernels k : cr::kernels_of_this_cpu()) {
    std::vector<double> out(x.size()), in_place = x;
    evaluate_each(k, f, x.data(), out.data(), static_cast<int>(x.size()));
    evaluate_each(k, f, in_place.data(), in_place.data(), static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
      for (double got : {out[i], in_place[i]}) {
        if (tolvex::reference::same_bits(got, expected[i])) continue;
        if (m.count++ < 5) {
          char text[160];
          std::snprintf(text, sizeof text, "%s %s(%a) = %a, scalar %a (element %zu of %zu)\n", cr::name_of(k),
                        tolvex::reference::name_of(f), x[i], got, expected[i], i, x.size());
          m.first += text;
        }
      }
    }
  }
}

}  // namespace

TEST(MathKernels, EveryLaneMatchesTheScalarFunctionOnAMillionArguments) {
  if (!cr::cpu_has_avx2_fma()) GTEST_SKIP() << "this CPU has no AVX2 and FMA: only the scalar kernels run";
  constexpr std::uint64_t kArguments = 1 << 20;
  for (MathFunction f : tolvex::reference::kMathFunctions) {
    tolvex::SplitMix64 rng{0xC0FFEEull + static_cast<std::uint64_t>(f)};
    // Mostly the objectives' kind, as the vector fast paths see them; every
    // eighth argument any bit pattern.
    std::vector<double> x(kArguments);
    for (std::uint64_t i = 0; i < kArguments; ++i) {
      x[i] = i % 8 == 7 ? tolvex::reference::any_double(rng) : tolvex::reference::objective_argument(f, rng);
    }
    Mismatches m;
    check_kernels(f, x, m);
    EXPECT_EQ(m.count, 0u) << m.first;
  }
}

TEST(MathKernels, LanesMixingSpecialAndOrdinaryArguments) {
  // Every placement of four arguments from nine kinds in four lanes (and so
  // in either half of eight): the special ones, and the edges of the fast
  // paths' domains, beside ordinary ones. Then every length from 1 to 17
  // (the remainders of both widths).
  for (MathFunction f : tolvex::reference::kMathFunctions) {
    tolvex::SplitMix64 rng{0xB1E5ull + static_cast<std::uint64_t>(f)};
    const double edges[] = {0x1p20, 74.0, 0x1p-960, 0x1p960, 0x1p-500, 0x1p-1000};
    auto kind = [&](int k) {
      switch (k) {
        case 0: return tolvex::reference::objective_argument(f, rng);
        case 1: return std::nan("");
        case 2: return HUGE_VAL;
        case 3: return -HUGE_VAL;
        case 4: return (rng.next() & 1) != 0 ? 0.0 : -0.0;
        case 5: return 0x1p-1074 * static_cast<double>(rng.next() >> 12);  // subnormal or zero
        case 6: return (rng.next() & 1) != 0 ? 1e300 : -1e300;
        case 7: return -tolvex::reference::objective_argument(f, rng);
        default: return edges[rng.next() % 6] * (1.0 + ((rng.next() & 1) != 0 ? 0x1p-52 : -0x1p-53));
      }
    };
    std::vector<double> x;
    for (int a = 0; a < 9; ++a)
      for (int b = 0; b < 9; ++b)
        for (int c = 0; c < 9; ++c)
          for (int d = 0; d < 9; ++d)
            for (int k : {a, b, c, d}) x.push_back(kind(k));
    Mismatches m;
    check_kernels(f, x, m);
    for (int n = 1; n <= 17; ++n) check_kernels(f, std::vector<double>(x.begin() + 4 * n, x.begin() + 5 * n), m);
    EXPECT_EQ(m.count, 0u) << m.first;
  }
}

TEST(MathKernels, HardCasesOnEveryLane) {
  std::vector<double> cases[5];
  for (const HardCase &c : hard_cases()) cases[static_cast<int>(c.f)].push_back(c.x);
  Mismatches m;
  for (MathFunction f : tolvex::reference::kMathFunctions) {
    std::vector<double> &x = cases[static_cast<int>(f)];
    ASSERT_FALSE(x.empty()) << tolvex::reference::name_of(f);
    // Each case in each lane position: shifted by 0 to 7 ordinary arguments.
    for (int shift = 0; shift < 8; ++shift) {
      x.insert(x.begin(), 1.5);
      check_kernels(f, x, m);
    }
  }
  EXPECT_EQ(m.count, 0u) << m.first;
}

// Griewank's z / sqrt(i) divided in extended precision and rounded to double:
// the lanes use the double quotient where it is provably the same and the
// x87 division elsewhere. Quotients near a midpoint between doubles are the
// cases where rounding twice differs from rounding once; they are sampled on
// purpose, and the test requires some of them.
TEST(MathKernels, ExtendedQuotientsOnEveryLane) {
  if (!cr::cpu_has_avx2_fma()) GTEST_SKIP() << "this CPU has no AVX2 and FMA: only the x87 division runs";
  tolvex::SplitMix64 rng{0x9E3779B9ull};
  constexpr int kCount = 1 << 20;
  std::vector<double> z(kCount), r(kCount);
  for (int i = 0; i < kCount; ++i) {
    r[i] = std::sqrt(static_cast<double>(1 + rng.next() % 1000));
    if (i % 2 == 0) {  // Griewank's kind: z in [-1200, 1200]
      z[i] = (rng.unit() - 0.5) * 2400.0;
      continue;
    }
    // z near r times a midpoint m = q + ulp(q)/2, a few ulps either way.
    const double q = (1.0 + rng.unit()) * std::ldexp(1.0, static_cast<int>(rng.next() % 40) - 20);
    const double m = q + std::ldexp(std::nextafter(q, HUGE_VAL) - q, -1);  // exact: q has a spare bit below
    double zi = m * r[i];
    for (int k = static_cast<int>(rng.next() % 9) - 4; k != 0; k += k > 0 ? -1 : 1)
      zi = std::nextafter(zi, k > 0 ? HUGE_VAL : -HUGE_VAL);
    z[i] = (rng.next() & 1) != 0 ? zi : -zi;
  }
  std::vector<double> expected(kCount), got(kCount);
  cr::extended_quotient_each(cr::Kernels::scalar, z.data(), r.data(), expected.data(), kCount);
  int rounded_twice = 0;
  for (int i = 0; i < kCount; ++i) rounded_twice += !tolvex::reference::same_bits(expected[i], z[i] / r[i]);
  EXPECT_GT(rounded_twice, 10) << "the sample needs quotients where rounding twice differs";
  for (cr::Kernels k : cr::kernels_of_this_cpu()) {
    if (k == cr::Kernels::scalar) continue;
    cr::extended_quotient_each(k, z.data(), r.data(), got.data(), kCount);
    int mismatches = 0;
    std::string first;
    for (int i = 0; i < kCount; ++i) {
      if (tolvex::reference::same_bits(got[i], expected[i])) continue;
      if (mismatches++ < 5) first += std::to_string(z[i]) + " / " + std::to_string(r[i]) + "\n";
    }
    EXPECT_EQ(mismatches, 0) << cr::name_of(k) << "\n" << first;
  }
}
