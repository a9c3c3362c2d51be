// Recomputes every golden vector and compares the result bit for bit.
#include <gnu/libc-version.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

#include "support.h"

using namespace tolvex_test;

namespace {

// How to call one named function. Each entry made by targets() sets exactly one member, and the
// test tries twin, then pairwise, then extended, so an entry with none set would call a null
// pointer.
struct Target {
  Objective extended = nullptr;  // kernels and objectives
  DoubleTwin twin = nullptr;
  bool pairwise = false;  // f_10
};

// Keys are the names used in the golden file. An objective gives two entries, its own name and the
// same name with the Double_ prefix.
std::map<std::string, Target> targets() {
  std::map<std::string, Target> t;
  for (const ObjectiveInfo &o : objectives()) {
    t[o.name].extended = o.extended;
    t[std::string("Double_") + o.name].twin = o.twin;
  }
  for (const KernelInfo &k : kernels()) t[k.name].extended = k.function;
  t["f_10"].pairwise = true;
  return t;
}

}  // namespace

TEST(Golden, EveryVectorReproducesBitForBit) {
#if defined(TOLVEX_MATH_PLATFORM)
  // The platform's functions differ between C libraries, their versions and
  // the code paths they choose by CPU feature: these vectors pin glibc 2.36
  // on its FMA path, and mean nothing elsewhere.
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  // Asks the C library that is running, not the headers the test was built with, since the running
  // one computes the results.
  if (std::strcmp(gnu_get_libc_version(), "2.36") != 0) {
    GTEST_SKIP() << "platform-math vectors pin glibc 2.36; this is glibc " << gnu_get_libc_version();
  }
  if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx2")) {
    GTEST_SKIP() << "platform-math vectors pin glibc's FMA code path; this CPU lacks FMA or AVX2";
  }
  // getenv returns null when the variable is unset, and strstr must not be given null, so that
  // check comes first.
  if (tunables != nullptr && (std::strstr(tunables, "-FMA") != nullptr || std::strstr(tunables, "-AVX2") != nullptr)) {
    GTEST_SKIP() << "platform-math vectors pin glibc's FMA code path; GLIBC_TUNABLES=" << tunables << " turns it off";
  }
#endif
  std::ifstream in(TOLVEX_GOLDEN_FILE);
  ASSERT_TRUE(in) << "cannot read " << TOLVEX_GOLDEN_FILE;
  const std::map<std::string, Target> all = targets();
  std::map<std::string, int> per_function;
  std::string line;
  int line_number = 0, cases = 0, mismatches = 0;
  while (std::getline(in, line)) {
    ++line_number;
    // Skipped lines have already been counted, so line numbers in messages match the file.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string function, kind, result;
    int n = 0;
    // The result stays text here because its type, double or long double, depends on the target
    // found below.
    fields >> function >> n >> kind >> result;
    std::vector<double> x;
    // strtod also accepts hexadecimal floats, infinities and NaNs, which stream extraction into a
    // double does not reliably read.
    for (std::string token; fields >> token;) x.push_back(std::strtod(token.c_str(), nullptr));
    // Must hold before any call: the functions get only n and a bare pointer, so a short line
    // would make them read past the end of x.
    ASSERT_EQ(static_cast<int>(x.size()), n) << "line " << line_number;
    auto it = all.find(function);
    ASSERT_NE(it, all.end()) << "unknown function " << function << " on line " << line_number;
    const Target &t = it->second;
    testing::AssertionResult same = testing::AssertionSuccess();
    if (t.twin != nullptr) {
      same = same_bits(t.twin(n, x.data()), std::strtod(result.c_str(), nullptr));
    } else if (t.pairwise) {
      same = same_bits(f_10(x[0], x[1]), std::strtold(result.c_str(), nullptr));
    } else {
      same = same_bits(t.extended(n, x.data()), std::strtold(result.c_str(), nullptr));
    }
    ++cases;
    ++per_function[function];
    // The counter moves only on a mismatch, since && stops early on a match. Failures after the
    // twentieth are counted but not printed.
    if (!same && ++mismatches <= 20) {
      ADD_FAILURE() << function << " n=" << n << " " << kind << " (line " << line_number << "): " << same.message();
    }
  }
  EXPECT_EQ(mismatches, 0)
      << "results moved. The golden vectors pin every bit of every result; if the change is "
         "intended, regenerate with tools/gen_golden.cpp (see the file's header) and say why.";
  // Nineteen objectives with their twins make 38 names; three kernels and f_10 bring it to 42. A
  // new export needs golden cases and a new count here.
  EXPECT_EQ(per_function.size(), 42u) << "every exported function has golden cases";
  EXPECT_GT(cases, 300);
}

// A negative NaN coordinate: F4's terms add two NaNs, whose sign in the sum
// depends on the operand order a compiler picks, so F4 and the hybrids give
// the positive quiet NaN on every path (this test runs
// again with each forced math library preloaded). Lane blocks and their
// tails, the NaN first, inside and last (in either part of F14). The
// hybrids all combine their parts this way.
TEST(Golden, ANegativeNaNGivesThePositiveNaNOfF4AndTheHybridsOnEveryPath) {
  const double positive = std::numeric_limits<double>::quiet_NaN();
  for (const char *name : {"Shifted_Rastrigin", "f_Hybrid_14", "f_Hybrid_13", "f_Hybrid_17new"}) {
    const ObjectiveInfo *o = nullptr;
    for (const ObjectiveInfo &each : objectives()) o = std::strcmp(each.name, name) == 0 ? &each : o;
    ASSERT_NE(o, nullptr) << name;
    for (const int n : {10, 13, 50}) {
      for (const int at : {0, n / 2, n - 1}) {
        std::vector<double> x(n, 1.0);
        x[at] = -positive;
        EXPECT_TRUE(same_bits(o->extended(n, x.data()), static_cast<long double>(positive))) << name << " n=" << n << " at " << at;
        EXPECT_TRUE(same_bits(o->twin(n, x.data()), positive)) << "Double_" << name << " n=" << n << " at " << at;
      }
    }
  }
}
